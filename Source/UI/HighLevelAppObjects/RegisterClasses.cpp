#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"

#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LButton.h"
#include "Platform/PowerPlant/LCicnButton.h"
#include "Platform/PowerPlant/LColorEraseAttachment.h"
#include "Platform/PowerPlant/LDisclosureTriangle.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LGroupBox.h"
#include "Platform/PowerPlant/LListBox.h"
#include "Platform/PowerPlant/LPaintAttachment.h"
#include "Platform/PowerPlant/LPicture.h"
#include "Platform/PowerPlant/LPlaceHolder.h"
#include "Platform/PowerPlant/LPrintout.h"
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LTabGroup.h"
#include "Platform/PowerPlant/LTable.h"
#include "Platform/PowerPlant/LTextTableView.h"
#include "Platform/PowerPlant/LTabsControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "SClass/SMovie/SMoovCommander.h"
#include "SClass/SMovie/SMovieWindow.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SPictureWindow.h"
#include "SClass/PanesAndViews/ScaledPictureView.h"
#include "SClass/PanesAndViews/SDropBox.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SMouseHelpers.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/PanesAndViews/SSeparatorBar.h"
#include "SClass/PanesAndViews/STextEdit.h"
#include "SClass/PanesAndViews/STwistTriangle.h"
#include "SClass/PanesAndViews/SWindow.h"
#include "SClass/PanesAndViews/SEditField.h"
#include "SClass/SRecListWindow/SEditListView.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "Source/UI/HighLevelAppObjects/QyntelHelpers.h"
#include "Source/UI/PCALDA/LDANodeList.h"
#include "Source/UI/Platforms/Compensation/FCompWindow.h"
#include "Source/UI/Platforms/Calibration/CalibrationView.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Source/UI/Tasks/TaskProgressWindow.h"
#include "Source/UI/Workspace/Editors/FColumnEditorDialog.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/UI/Workspace/WorkspaceWindow/FSplitView.h"
#include "Source/UI/Workspace/WorkspaceWindow/FWorkspaceWindow.h"
// Pop-ups, smart fields and row tables.
#include "SClass/MenuRelated/SCheckBox.h"
#include "SClass/MenuRelated/SPopupButton.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/MenuRelated/SPopupMenuDot.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/TextClasses/SSmartEditField.h"
// Graph panes.
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphEnclosure.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/UI/GraphWindow/FGraphTable.h"
#include "Source/UI/GraphWindow/FBackGateAnalysis.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GObjectPane.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"
#include "Source/UI/Platforms/MultigraphOverlay/MGOSampleList.h"
#include "Source/UI/Platforms/Compensation/CompWizList.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/FQYMLGateDlog.h"
#include "Source/UI/QYML/QYMLEditView.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/UI/QYML/QYMLEditor.h"
#include "Source/UI/Tables/FTableColTitleBar.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/UI/Tables/FTableView.h"
#include "Source/UI/Tables/FTableViewTitles.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutListBox.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListWindow.h"
#include "Source/UI/LayoutEditor/StatTables/FLEStatListView.h"
#include "Source/UI/LayoutEditor/StatTables/FLEStatTableInfo.h"
#include "Source/UI/LayoutEditor/StatTables/SNodeListView.h"
#include "Source/UI/Platforms/DNACellCycle/GCCPane.h"
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"
#include "Source/UI/Platforms/Comparison/GComparisonPane.h"
#include "Source/UI/Platforms/Comparison/GComparisonWindow.h"
#include "Source/UI/Platforms/Proliferation/GProlifPane.h"
#include "Source/UI/Platforms/Proliferation/GProlifWindow.h"
#include "Source/UI/Platforms/Comparison/FHistoButtonView.h"
#include "Source/UI/Platforms/Cluster/FYbyYView.h"
#include "Source/UI/Platforms/Comparison/FMultiNodeComparison.h"
#include "Source/UI/Platforms/Comparison/MDCChiGraph.h"
#include "Source/UI/Platforms/Kinetics/FKineticsTable.h"
#include "Source/UI/Platforms/Kinetics/GKineticsWindow.h"
#include "Source/UI/Platforms/Kinetics/GTimeSeriesPane.h"

void RegisterClasses()
{
    // The framework's own control classes first: the program's list below
    // wins where it names the same ID.
    URegistrar::RegisterFrameworkClasses();

    // The program's vocabulary, in its order.
    TRegistrar<LButton>::Register('butn');
    TRegistrar<LDialogBox>::Register('dlog');
    TRegistrar<LEditField>::Register('edit');
    TRegistrar<LListBox>::Register('lbox');
    // Attachments join the view they are written in.
    TRegistrar<LPaintAttachment>::Register('pnta');
    TRegistrar<LPane>::Register('pane');
    TRegistrar<LPicture>::Register('pict');
    TRegistrar<LPlaceHolder>::Register('plac');
    TRegistrar<LPrintout>::Register('prnt');
    TRegistrar<LScroller>::Register('scrl');
    TRegistrar<LStdControl>::Register('sctl');
    TRegistrar<LStdButton>::Register('pbut');
    TRegistrar<LStdCheckBox>::Register('cbox');
    TRegistrar<LStdRadioButton>::Register('rbut');
    TRegistrar<LStdPopupMenu>::Register('popm');
    TRegistrar<LTextEditView>::Register('txtv');
    TRegistrar<LTextTableView>::Register('tabv');
    TRegistrar<LTextGroupBox>::Register('tgbx');
    TRegistrar<LView>::Register('view');
    TRegistrar<LWindow>::Register('wind');
    TRegistrar<LRadioGroup>::Register('radg');
    TRegistrar<LTabGroup>::Register('tabg');
    TRegistrar<LColorEraseAttachment>::Register('cers');
    TRegistrar<LCicnButton>::Register('cicn');
    TRegistrar<LActiveScroller>::Register('ascr');
    TRegistrar<LTable>::Register('tabl');
    TRegistrar<LGroupBox>::Register('gbox');
    TRegistrar<LTextEditView>::Register('text');
    TRegistrar<TaskProgressWindow>::Register('TskP');
    TRegistrar<MultiTaskPlaceHolder>::Register('MTPH');
    TRegistrar<LMultiPanelView>::Register('mpvw');
    TRegistrar<LPageController>::Register('pctl');
    TRegistrar<LRadioGroupView>::Register('rgpv');
    TRegistrar<LDisclosureTriangle>::Register('dtri');
    TRegistrar<LBroadcasterEditField>::Register('bref');
    // Movies.
    TRegistrar<SMovieWindow>::Register('MvWn');
    TRegistrar<SMoovCommander>::Register('SMvC');
    // The toolkit's lists and drop boxes.
    TRegistrar<SListBox>::Register('LIST');
    TRegistrar<SColumnListBox>::Register('PJLB');
    TRegistrar<SDropBox>::Register('Drop');
    // Message dialogs and number fields.
    TRegistrar<SDecimalNumberField>::Register('Dcml');

    // The toolkit's panes: captions, triangles, live displays, the colour
    // swatch, windows, frames, offscreen views and separator bars.
    TRegistrar<STextEdit>::Register('Text');
    TRegistrar<SCaption>::Register('SCap');
    TRegistrar<SCaption>::Register('capt');
    TRegistrar<SVarFontCaption>::Register('VFCp');
    TRegistrar<STwistControl>::Register('CTri');
    TRegistrar<SCaptionValueDisplayer>::Register('SCVD');
    TRegistrar<SThermometerDisplayer>::Register('STmD');
    TRegistrar<SLittleArrows>::Register('Arws');
    TRegistrar<SPopUpColorPalette>::Register('PUCP');
    TRegistrar<SWindow>::Register('Wind');
    TRegistrar<SPersistentWindow>::Register('Pers');
    TRegistrar<SFrame>::Register('Frme');
    for (ClassIDT groupBox : {'gpbx', 'gbgp', 'gabx', 'gpgp', 'gsbx', 'gsgp'}) TRegistrar<SFrame>::Register(groupBox);
    TRegistrar<SOffscreenView>::Register('Offv');
    TRegistrar<SLOffscreenView>::Register('offv');
    TRegistrar<SRecListSeparatorBar>::Register('Sepl');
    TRegistrar<SPaneSeparatorBar>::Register('PSep');
    // Pop-ups, smart fields and row tables.
    TRegistrar<SPopupMenu>::Register('gpop');
    TRegistrar<SPopupMenu>::Register('PMnu');
    TRegistrar<SPopupMenuDot>::Register('BPMn');
    TRegistrar<SPopupButton>::Register('SPub');
    TRegistrar<SCheckBox>::Register('Schk');
    TRegistrar<SSmartEditField>::Register('SSEd');
    TRegistrar<RowTableView>::Register('RTVu');
    TRegistrar<EditRowTableView>::Register('ERTV');
    TRegistrar<ListTableView>::Register('LisV');
    // Record-list windows, their record list and name fields.
    TRegistrar<SRecListWindow>::Register('TRcW');
    TRegistrar<SEditListView>::Register('ELst');
    TRegistrar<SEditField>::Register('Edit');
    // The mouse-over help caption.
    TRegistrar<QyntelHelper>::Register('Fhlp');
    // The workspace window's column bar and its button.
    TRegistrar<FSplitViewCMgr>::Register('CMgr');
    TRegistrar<FSplitViewCtrlBtn>::Register('CMCt');
    TRegistrar<FSortCriteriaListBox>::Register('SrtL');
    // The notebook window's picture display.
    TRegistrar<SPicture>::Register(SPicture::kOldClassID);
    TRegistrar<SPicture>::Register('Pict');
    TRegistrar<ScaledPictureView>::Register('PVue');
    TRegistrar<SPictureWindow>::Register('PWnd');
    // The workspace window's outline panes and their split view.
    TRegistrar<FWorkspaceWindow>::Register(FWorkspaceWindow::class_ID);
    // The compensation set-up window.
    TRegistrar<FCompWindow>::Register(FCompWindow::class_ID);
    TRegistrar<FSplitView>::Register(FSplitView::class_ID);
    TRegistrar<FSplitViewScroller>::Register(FSplitViewScroller::class_ID);
    TRegistrar<FSampleTwistWidget>::Register(FSampleTwistWidget::class_ID);
    TRegistrar<FGroupTwistWidget>::Register(FGroupTwistWidget::class_ID);
    // Graph windows: the plain graph pane and the enclosure it is drawn in.
    TRegistrar<GGraphPane>::Register(GGraphPane::class_ID);
    TRegistrar<GGraphEnclosure>::Register(GGraphEnclosure::class_ID);
    TRegistrar<GAxisPopup>::Register(GAxisPopup::class_ID);
    // The graph window and its gate pane.
    TRegistrar<GGraphWindow>::Register(GGraphWindow::class_ID);
    TRegistrar<GatePane>::Register(GatePane::class_ID);
    TRegistrar<GObjectPane>::Register(GObjectPane::class_ID);
    // The results table of platform graph windows.
    TRegistrar<FGraphTable>::Register(FGraphTable::class_ID);
    // The back-gating window.
    TRegistrar<FBackGateAnalysis>::Register(FBackGateAnalysis::class_ID);
    // The calibration dialog's histogram with its peaks and fit.
    TRegistrar<CalibrationView>::Register(CalibrationView::class_ID);
    // The overlay window's graph matrix.
    TRegistrar<FMultiGraphOverlay>::Register(FMultiGraphOverlay::class_ID);
    TRegistrar<MGOSampleList>::Register(MGOSampleList::class_ID);
    // The compensation wizard's control table.
    TRegistrar<CompWizList>::Register(CompWizList::class_ID);
    // The QYML gate window and its cell editor that takes node drops.
    TRegistrar<FQYMLGateDlog>::Register(FQYMLGateDlog::class_ID);
    TRegistrar<DropSmartEditField>::Register(DropSmartEditField::class_ID);
    // The text box editor and its QYML view.
    TRegistrar<QYMLEditor>::Register(QYMLEditor::class_ID);
    TRegistrar<QYMLEditView>::Register(QYMLEditView::class_ID);
    // The table editor's column list and its headings.
    TRegistrar<FTableColumnListBox>::Register(FTableColumnListBox::class_ID);
    TRegistrar<FTableColTitleBar>::Register(FTableColTitleBar::class_ID);
    // The table window's grid and its column titles.
    TRegistrar<FTableView>::Register(FTableView::class_ID);
    TRegistrar<FTableViewTitles>::Register(FTableViewTitles::class_ID);
    // The layout page of the layout editor's window.
    TRegistrar<FLayoutView>::Register(FLayoutView::class_ID);
    // The drawing objects of layout pages that belong to graph items.
    RegisterLayoutDependentKinds();
    // Graph items on layout pages.
    RegisterLayoutGraphKind();
    // The layout editor's list of layouts.
    TRegistrar<FLayoutListBox>::Register(FLayoutListBox::class_ID);
    // The batch output window.
    TRegistrar<SPicListWindow>::Register(SPicListWindow::class_ID);
    // The statistic table window and its row and column lists.
    TRegistrar<FLEStatTableInfo>::Register(FLEStatTableInfo::class_ID);
    TRegistrar<SNodeListView>::Register(SNodeListView::class_ID);
    TRegistrar<FLEStatListView>::Register(FLEStatListView::class_ID);
    // The cell-cycle window and its histogram pane.
    TRegistrar<GCCWindow>::Register(GCCWindow::class_ID);
    TRegistrar<GCCPane>::Register(GCCPane::class_ID);
    // The proliferation window, its histogram pane and results text.
    TRegistrar<GProlifWindow>::Register(GProlifWindow::class_ID);
    TRegistrar<GProlifPane>::Register(GProlifPane::class_ID);
    TRegistrar<GProlifResultsText>::Register(GProlifResultsText::class_ID);
    // The parameter histogram button grids (plain, and the comparison's).
    TRegistrar<FHistoButtonView>::Register(FHistoButtonView::class_ID);
    TRegistrar<FCompHistoButtonView>::Register(FCompHistoButtonView::class_ID);
    // The multi-sample comparison window's table of populations.
    TRegistrar<MNCSampleList>::Register(MNCSampleList::class_ID);
    // The comparison window and its graph pane.
    TRegistrar<GComparisonWindow>::Register(GComparisonWindow::class_ID);
    TRegistrar<GComparisonPane>::Register(GComparisonPane::class_ID);
    // The cutoff dialog's cumulative chi-squared curve.
    TRegistrar<MDCChiGraph>::Register(MDCChiGraph::class_ID);
    // The kinetics window, its time-series pane and slice table.
    TRegistrar<GKineticsWindow>::Register(GKineticsWindow::class_ID);
    TRegistrar<GTimeSeriesPane>::Register(GTimeSeriesPane::class_ID);
    TRegistrar<FKineticsTable>::Register(FKineticsTable::class_ID);
    // The cluster window's Y-by-Y matrix of graphs.
    TRegistrar<FYbyYView>::Register(FYbyYView::class_ID);
    // The discriminant tool's population list.
    TRegistrar<LDANodeList>::Register(LDANodeList::class_ID);
}
