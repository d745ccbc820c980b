/*
 * Puts Qt buttons, check boxes, radio buttons and labels behind panes that keep their own title
 * and value. A click on a widget goes to SimulateHotSpotClick and on to HotSpotResult, which
 * broadcasts or sets a new value; ValueChanged then shows that value in the widget. The pane's
 * fields are the truth and the widget a copy, so setters store first and touch the widget if there
 * is one. CreateWidgetSelf can thus build it at any time from the fields.
 */
#include "Platform/PowerPlant/LStdControl.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/PPText.h"
#include "Platform/Toolbox/MacErrors.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QRadioButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {
// Titles of buttons and check boxes: '&' is no mnemonic here.
QString TitleText(const std::string& inMacRoman)
{
    // Qt takes a single '&' as the mark of a shortcut letter and a double one as the character, so
    // "Cut & Paste" is passed as "Cut && Paste".
    return PPQStringFromMacRoman(inMacRoman).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// The pane must already sit in a superview that has a widget.
QWidget* ParentWidget(LPane* inPane) { return inPane->GetSuperView()->GetWidget()->widget; }
}  // namespace

// --- button ----------------------------------------------------------------------------

LStdButton::LStdButton(const SPaneInfo& inPaneInfo, MessageT inMessage, ConstStr255Param inTitle)
    : LControl(inPaneInfo, inMessage, 0, 0, 0), mTitle(PPFromPString(inTitle))
{
    mClassID = class_ID;
    RebuildWidget();
}

LStdButton::LStdButton(LStream* inStream) : LControl(inStream)
{
    mTitle = LayoutOf(inStream).GetText("text");
    // A push button holds no state, so a value or range given in the layout is dropped.
    mMinValue = mMaxValue = mValue = 0;
    RebuildWidget();
}

StringPtr LStdButton::GetDescriptor(Str255 outDescriptor) const { return PPToPString(mTitle, outDescriptor); }

void LStdButton::SetDescriptor(ConstStr255Param inDescriptor)
{
    mTitle = PPFromPString(inDescriptor);
    if (mWidget != nullptr && mWidget->widget)
        static_cast<QPushButton*>(mWidget->widget.data())->setText(TitleText(mTitle));
}

void LStdButton::SetDefaultButton(Boolean inDefault)
{
    // Kept in the field as well, so a widget made later starts with the same default state.
    mIsDefault = inDefault;
    if (mWidget != nullptr && mWidget->widget)
        static_cast<QPushButton*>(mWidget->widget.data())->setDefault(inDefault);
}

void LStdButton::SetPressedLook(Boolean inPressed)
{
    // Changes the look alone: setDown emits no click, so no message goes out.
    if (mWidget != nullptr && mWidget->widget) static_cast<QPushButton*>(mWidget->widget.data())->setDown(inPressed);
}

// Gives the width of the text alone, without the button's borders. The widget's own font is used
// when there is one, else that of a temporary button.
SInt16 LStdButton::MeasureTitleWidth(const std::string& inTitle) const
{
    // Qt needs its application object before any widget is made, and a title may be measured
    // before a window exists.
    EnsureQtApplication();
    QFont font = (mWidget != nullptr && mWidget->widget) ? mWidget->widget->font() : QPushButton().font();
    // The title goes in without doubled ampersands, which would be measured as two characters.
    const int width = QFontMetrics(font).horizontalAdvance(PPQStringFromMacRoman(inTitle));
    // The width is capped at the largest SInt16, as the cast could otherwise turn it negative.
    return static_cast<SInt16>(std::min(width, 32767));
}

void LStdButton::HotSpotResult(ControlPartCode) { BroadcastValueMessage(); }

void LStdButton::CreateWidgetSelf()
{
    auto* button = new QPushButton(TitleText(mTitle), ParentWidget(this));
    button->setDefault(mIsDefault);
    // Otherwise Qt could make this button a dialog's default by itself; setDefault alone decides.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);  // keys go down the commander chain
    // The button is the context object, so the connection goes away with it.
    QObject::connect(button, &QPushButton::clicked, button,
                     [this]() { SimulateHotSpotClick(kControlButtonPart); });
    mWidget = new PPWidget;
    mWidget->widget = button;
}

// --- check box -------------------------------------------------------------------------

LStdCheckBox::LStdCheckBox(const SPaneInfo& inPaneInfo, MessageT inMessage, SInt32 inValue,
                           ConstStr255Param inTitle)
    : LControl(inPaneInfo, inMessage, inValue, 0, 1), mTitle(PPFromPString(inTitle))
{
    mClassID = class_ID;
    RebuildWidget();
}

LStdCheckBox::LStdCheckBox(LStream* inStream) : LControl(inStream)
{
    mTitle = LayoutOf(inStream).GetText("text");
    mMinValue = 0;
    mMaxValue = 1;
    // The base class has read the layout's value; anything but 0 counts as checked, so 5 becomes
    // 1.
    mValue = mValue != 0 ? 1 : 0;
    RebuildWidget();
}

StringPtr LStdCheckBox::GetDescriptor(Str255 outDescriptor) const { return PPToPString(mTitle, outDescriptor); }

void LStdCheckBox::SetDescriptor(ConstStr255Param inDescriptor)
{
    mTitle = PPFromPString(inDescriptor);
    if (mWidget != nullptr && mWidget->widget)
        static_cast<QAbstractButton*>(mWidget->widget.data())->setText(TitleText(mTitle));
}

// Flips between 0 and 1; the widget follows through ValueChanged.
void LStdCheckBox::HotSpotResult(ControlPartCode) { SetValue(mValue == 0 ? 1 : 0); }

void LStdCheckBox::ValueChanged()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* box = static_cast<QAbstractButton*>(mWidget->widget.data());
    // Keeps setChecked from sending out a toggled signal for a change that began in the pane.
    QSignalBlocker block(box);
    box->setChecked(mValue != 0);
}

void LStdCheckBox::CreateWidgetSelf()
{
    // Both widget kinds are handled through QAbstractButton, so the other methods need not know
    // which one was made.
    QAbstractButton* box = nullptr;
    if (mRadioStyle) {
        auto* radio = new QRadioButton(TitleText(mTitle), ParentWidget(this));
        radio->setAutoExclusive(false);  // its group decides
        box = radio;
    } else {
        box = new QCheckBox(TitleText(mTitle), ParentWidget(this));
    }
    box->setChecked(mValue != 0);
    box->setFocusPolicy(Qt::NoFocus);
    // The widget's own toggle is undone: the value changes through the pane.
    QObject::connect(box, &QAbstractButton::clicked, box, [this, box](bool) {
        {
            QSignalBlocker block(box);
            // Qt has already toggled the box when clicked arrives. With a value of 0 it is
            // unchecked again here, then HotSpotResult sets 1 and ValueChanged checks it; if the
            // click changes nothing, the box still agrees with the value.
            box->setChecked(mValue != 0);
        }
        SimulateHotSpotClick(mRadioStyle ? kControlRadioButtonPart : kControlCheckBoxPart);
    });
    mWidget = new PPWidget;
    mWidget->widget = box;
    // Brings back a colour set before this widget was made.
    ApplyTextColor();
}

void LStdCheckBox::SetTextColor(const RGBColor& inColor)
{
    mTextColor = inColor;
    // Until a colour is set, the widget keeps the palette of its style.
    mHasTextColor = true;
    ApplyTextColor();
}

void LStdCheckBox::ApplyTextColor()
{
    if (!mHasTextColor || mWidget == nullptr || mWidget->widget == nullptr) return;
    QWidget* box = mWidget->widget;
    QPalette palette = box->palette();
    // QuickDraw colours have 16 bits a channel and QColor takes 8 here, so the high byte is kept:
    // 0x8888 becomes 0x88.
    const QColor color(mTextColor.red >> 8, mTextColor.green >> 8, mTextColor.blue >> 8);
    // Qt styles differ in which role they use for the title, so all three get the colour.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    box->setPalette(palette);
}

// --- a control of a named kind ------------------------------------------------------------

LStdControl::LStdControl(const SPaneInfo& inPaneInfo, EStdControlKind inKind, MessageT inMessage, SInt32 inValue,
                         ConstStr255Param inTitle)
    : LControl(inPaneInfo, inMessage, inKind == kStdButton ? 0 : (inValue != 0 ? 1 : 0), 0,
               inKind == kStdButton ? 0 : 1),
      mKind(inKind), mTitle(PPFromPString(inTitle))
{
    mClassID = class_ID;
    RebuildWidget();
}

LStdControl::LStdControl(LStream* inStream) : LControl(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    mTitle = obj.GetText("text");
    const std::string kind = obj.GetWord("kind", "button");
    // The kind must be known before RebuildWidget, which picks the widget class by it. A missing
    // key means a button, and an unknown word throws before a widget is made.
    if (kind == "checkbox") mKind = kStdCheckBox;
    else if (kind == "radio") mKind = kStdRadioButton;
    else if (kind == "button") mKind = kStdButton;
    else Throw_(paramErr);
    mMinValue = 0;
    mMaxValue = mKind == kStdButton ? 0 : 1;
    mValue = mKind == kStdButton ? 0 : (mValue != 0 ? 1 : 0);
    RebuildWidget();
}

StringPtr LStdControl::GetDescriptor(Str255 outDescriptor) const { return PPToPString(mTitle, outDescriptor); }

void LStdControl::SetDescriptor(ConstStr255Param inDescriptor)
{
    mTitle = PPFromPString(inDescriptor);
    if (mWidget != nullptr && mWidget->widget)
        static_cast<QAbstractButton*>(mWidget->widget.data())->setText(TitleText(mTitle));
}

// A check box flips, but a radio button can just be turned on: clicking one that is on leaves it
// on. Turning it off takes a SetValue(0) from elsewhere.
void LStdControl::HotSpotResult(ControlPartCode)
{
    switch (mKind) {
    case kStdCheckBox: SetValue(mValue == 0 ? 1 : 0); break;
    case kStdRadioButton: SetValue(1); break;
    default: BroadcastValueMessage(); break;
    }
}

void LStdControl::ValueChanged()
{
    // Push buttons have no checked state to show.
    if (mKind == kStdButton || mWidget == nullptr || !mWidget->widget) return;
    auto* box = static_cast<QAbstractButton*>(mWidget->widget.data());
    QSignalBlocker block(box);
    box->setChecked(mValue != 0);
}

void LStdControl::CreateWidgetSelf()
{
    QAbstractButton* button = nullptr;
    switch (mKind) {
    case kStdCheckBox: button = new QCheckBox(TitleText(mTitle), ParentWidget(this)); break;
    case kStdRadioButton: {
        auto* radio = new QRadioButton(TitleText(mTitle), ParentWidget(this));
        // Otherwise Qt would uncheck other radio buttons under the same parent while their panes
        // still held 1.
        radio->setAutoExclusive(false);
        button = radio;
        break;
    }
    default: {
        auto* push = new QPushButton(TitleText(mTitle), ParentWidget(this));
        push->setAutoDefault(false);
        button = push;
        break;
    }
    }
    // Has no effect on the push button, which is not checkable.
    button->setChecked(mValue != 0);
    button->setFocusPolicy(Qt::NoFocus);
    // The value changes through the pane, not by the widget's own toggle.
    QObject::connect(button, &QAbstractButton::clicked, button, [this, button](bool) {
        // Undoes Qt's own toggle before the pane handles the click, so the value and the mark
        // change together.
        if (mKind != kStdButton) {
            QSignalBlocker block(button);
            button->setChecked(mValue != 0);
        }
        // The same part code serves all kinds, since HotSpotResult ignores it and goes by mKind.
        SimulateHotSpotClick(kControlButtonPart);
    });
    mWidget = new PPWidget;
    mWidget->widget = button;
}

// --- caption ---------------------------------------------------------------------------

LCaption::LCaption(const SPaneInfo& inPaneInfo, ConstStr255Param inText)
    : LPane(inPaneInfo), mText(PPFromPString(inText))
{
    mClassID = class_ID;
    RebuildWidget();
}

LCaption::LCaption(LStream* inStream) : LPane(inStream)
{
    // The text must be in place before RebuildWidget, which hands it to the label.
    mText = LayoutOf(inStream).GetText("text");
    RebuildWidget();
}

StringPtr LCaption::GetDescriptor(Str255 outDescriptor) const { return PPToPString(mText, outDescriptor); }

void LCaption::SetDescriptor(ConstStr255Param inDescriptor)
{
    mText = PPFromPString(inDescriptor);
    if (mWidget != nullptr && mWidget->widget)
        static_cast<QLabel*>(mWidget->widget.data())->setText(PPQStringFromMacRoman(mText));
    Refresh();
}

void LCaption::CreateWidgetSelf()
{
    auto* label = new QLabel(PPQStringFromMacRoman(mText), ParentWidget(this));
    // Keeps text that looks like markup, such as "<b>", from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    // Long text continues on further lines from the top left, within the label's width.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mWidget = new PPWidget;
    mWidget->widget = label;
}
