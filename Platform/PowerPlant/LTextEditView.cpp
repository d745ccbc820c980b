/*
 * Keeps multi-line text in mBuffer and mirrors it in a QPlainTextEdit. SetText, InsertText and
 * handled keys and commands change the buffer first, then SyncWidget pushes text and selection to
 * the widget with its signals blocked. Changes that start in the widget, such as a click or a
 * context-menu paste, come back through two signal handlers that write the buffer. Offsets mean
 * the same on both sides, because a Mac Roman byte becomes one character and a CR one line break.
 */
#include "Platform/PowerPlant/LTextEditView.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/PPQt.h"

#include <algorithm>
#include <functional>

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>


// Copies byte by byte; at a CR followed by LF the index skips the LF, so the pair yields one CR.
// "a\r\nb\nc" becomes "a\rb\rc", while LF followed by CR stays two line ends.
std::string NormalizeLineEndsToCR(const std::string& inText)
{
    std::string out;
    out.reserve(inText.size());
    for (size_t i = 0; i < inText.size(); ++i) {
        char c = inText[i];
        if (c == '\r' && i + 1 < inText.size() && inText[i + 1] == '\n') ++i;
        out += c == '\n' ? '\r' : c;
    }
    return out;
}

namespace {
// The widget's text: CR becomes the widget's line break, one for one.
QString WidgetText(const std::string& inMacRoman)
{
    QString text = PPQStringFromMacRoman(inMacRoman);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Tells the view when a click in its text has ended.
class TextClickWatcher : public QObject {
public:
    TextClickWatcher(QObject* inParent, std::function<void()> inClicked) : QObject(inParent), mClicked(std::move(inClicked)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) mClicked();
        // Returning false lets the release go on to the widget, which still needs it to finish its
        // own click handling.
        return false;
    }

private:
    std::function<void()> mClicked;
};

// Inverse of WidgetText. Unicode paragraph separators become LF first, as Mac Roman has no such
// character, and the LFs then become CRs.
std::string StoredText(const QString& inWidgetText)
{
    QString text = inWidgetText;
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    return NormalizeLineEndsToCR(PPMacRomanFromQString(text));
}
}  // namespace

LTextEditView::LTextEditView(const SPaneInfo& inPaneInfo, const std::string& inText, Boolean inEditable,
                             LCommander* inSuper)
    : PPTextPane(inPaneInfo, inSuper), mEditable(inEditable)
{
    mClassID = class_ID;
    // The buffer is filled before the widget is built, because CreateWidgetSelf ends by showing
    // what the buffer holds.
    mBuffer.Set(NormalizeLineEndsToCR(inText));
    RebuildWidget();
}

LTextEditView::LTextEditView(LStream* inStream) : PPTextPane(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    mEditable = obj.GetNumber("editable", 1) != 0;
    mBuffer.Set(NormalizeLineEndsToCR(obj.GetText("text")));
    RebuildWidget();
}

LTextEditView::~LTextEditView() = default;

void LTextEditView::SetText(const std::string& inText)
{
    mBuffer.Set(NormalizeLineEndsToCR(inText));
    SyncWidget();
}

void LTextEditView::InsertText(const std::string& inText)
{
    mBuffer.Replace(NormalizeLineEndsToCR(inText));
    SyncWidget();
}

void LTextEditView::SetEditable(Boolean inEditable)
{
    mEditable = inEditable;
    if (mWidget != nullptr && mWidget->widget)
        static_cast<QPlainTextEdit*>(mWidget->widget.data())->setReadOnly(!inEditable);
}

Boolean LTextEditView::HandleKeyPress(const EventRecord& inKeyEvent)
{
    Boolean changed = false;
    if (!IsEnabled()) return LCommander::HandleKeyPress(inKeyEvent);
    // The copy is taken before the key is applied, so an edit to read-only text can be undone
    // whole, selection included.
    PPTextBuffer before = mBuffer;
    // Return is a line break here.
    if (!UKeyFilters::ApplyKey(mBuffer, inKeyEvent, &UKeyFilters::PrintingCharAndCRField, 0x7FFFFFFF, changed))
        return LCommander::HandleKeyPress(inKeyEvent);
    if (changed && !mEditable) mBuffer = before;  // read-only text keeps its bytes; the cursor may move
    SyncWidget();
    return true;
}

Boolean LTextEditView::ObeyCommand(CommandT inCommand, void* ioParam)
{
    Boolean changed = false;
    // Editing is allowed only while the pane is both editable and enabled; a command that
    // UTextCommands declines goes on to PPTextPane.
    if (!UTextCommands::Obey(mBuffer, mEditable && IsEnabled(), 0x7FFFFFFF, nullptr, inCommand, changed))
        return PPTextPane::ObeyCommand(inCommand, ioParam);
    SyncWidget();
    return true;
}

void LTextEditView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                      UInt16& outMark, Str255 outName)
{
    if (!UTextCommands::FindStatus(mBuffer, mEditable && IsEnabled(), inCommand, outEnabled))
        PPTextPane::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

void LTextEditView::SyncWidget()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* edit = static_cast<QPlainTextEdit*>(mWidget->widget.data());
    // Without the block, setPlainText and setTextCursor would fire the handlers from
    // CreateWidgetSelf, which would overwrite the buffer's selection halfway through this update.
    QSignalBlocker block(edit);
    // Text is set only when it differs, since setPlainText also resets the widget's cursor and
    // undo history.
    if (StoredText(edit->toPlainText()) != mBuffer.text) edit->setPlainText(WidgetText(mBuffer.text));
    QTextCursor cursor = edit->textCursor();
    // The first call puts the anchor at selStart; KeepAnchor then stretches the selection to
    // selEnd. Equal values give a plain insertion point.
    cursor.setPosition(mBuffer.selStart);
    cursor.setPosition(mBuffer.selEnd, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

void LTextEditView::CreateWidgetSelf()
{
    auto* edit = new QPlainTextEdit(GetSuperView()->GetWidget()->widget);
    edit->setReadOnly(!mEditable);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Using edit as the context object ends the connection when the widget is destroyed.
    QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, edit, [this, edit]() {
        QTextCursor cursor = edit->textCursor();
        mBuffer.Select(cursor.anchor(), cursor.position());
    });
    // Text that reaches the widget past the keys (its context menu's paste).
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this, edit]() {
        // The text is replaced before the selection, so the new offsets are applied to the text
        // they were counted in.
        mBuffer.text = StoredText(edit->toPlainText());
        QTextCursor cursor = edit->textCursor();
        mBuffer.Select(cursor.anchor(), cursor.position());
    });
    // Mouse events reach the viewport, not the edit widget itself, so the filter goes there. The
    // watcher is a child of edit and is deleted with it.
    edit->viewport()->installEventFilter(new TextClickWatcher(edit, [this]() { TextClicked(); }));
    mWidget = new PPWidget;
    mWidget->widget = edit;
    WatchWidgetFocus();
    // Has to follow the assignment of mWidget, as SyncWidget returns at once without a widget.
    SyncWidget();
}

SInt32 LTextEditView::ScrollTextBy(SInt32 inPixels)
{
    if (mWidget == nullptr || !mWidget->widget) return 0;
    auto* edit = static_cast<QPlainTextEdit*>(mWidget->widget.data());
    QScrollBar* bar = edit->verticalScrollBar();
    // The bar counts lines: a line is the font's height in pixels.
    SInt32 lineHeight = std::max(1, edit->fontMetrics().lineSpacing());
    bar->setValue(bar->value() + inPixels / lineHeight);
    return bar->value() * lineHeight;
}
