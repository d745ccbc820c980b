/*
 * Connects the toolbox-style services of the program (clipboard, file dialogs, addresses, cursors,
 * drags, pop-up menus, print dialogs) to Qt. InstallQtServices registers one long-lived object per
 * service in its slot, and callers reach Qt through those slots. Clipboard and drag data travel as
 * MIME formats named from four-character types, next to a random mark of this process that tells
 * our own data from that of others. A drag is first followed on the event pump over our windows
 * and becomes a Qt drag when it stays outside them; an application-wide event filter turns Qt's
 * drag events back into toolbox drags. The functions at the end let tests inspect cursors and
 * stand in for another program on the clipboard.
 */
#include "Platform/PowerPlant/UQtServices.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/Framework/ULaunchService.h"
#include "Platform/Framework/UNotificationService.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UPrinting.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/QuickDraw/QDPrivate.h"
#include "Platform/Toolbox/EmbeddedResources.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDrag>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPainter>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QSpinBox>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <algorithm>
#include <tuple>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// Holds QyProcessOriginMark of the process that offered the data. The clipboard compares it to
// decide whether private flavours may be read back, and a drag carries it along with its flavours.
const char* const kOriginMime = "application/x-qyntel-origin";
// The flavours of a drag as one block of bytes, written by EncodeCarried and read by
// DecodeCarried.
const char* const kDragMime = "application/x-qyntel-drag";

// The letter x and eight hex digits, for types that cannot appear as plain letters in a MIME name:
// 'TEX ' gives "x54455820". FlavorFromMimeType tells this form from the plain one by its length of
// nine, so the zero padding matters.
std::string EncodeOSTypeHex(OSType inType)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "x%08X", static_cast<unsigned>(inType));
    return buf;
}

// CR line ends inside, LF for other programs.
std::string ToOutsideText(const std::string& inMacRoman)
{
    // The conversion comes first and the line ends are changed byte by byte afterwards. That
    // cannot damage a character, because a CR byte does not occur inside a multi-byte UTF-8
    // sequence.
    std::string utf8 = MacRomanToUTF8(inMacRoman);
    for (char& c : utf8)
        if (c == '\r') c = '\n';
    return utf8;
}

// The way back from ToOutsideText, which also takes CR LF pairs. The CR of a pair is dropped and
// its LF becomes the CR, while a lone CR stays: "a\r\nb\nc" becomes "a\rb\rc", with no empty lines
// added.
std::string FromOutsideText(const std::string& inUTF8)
{
    std::string text;
    for (size_t i = 0; i < inUTF8.size(); ++i) {
        if (inUTF8[i] == '\r' && i + 1 < inUTF8.size() && inUTF8[i + 1] == '\n') continue;
        text += inUTF8[i] == '\n' ? '\r' : inUTF8[i];
    }
    return UTF8ToMacRoman(text);
}

// A picture drawn into an image, for programs that take no PICT. Empty when
// the picture is not one or is too large.
QImage PictureImage(const std::string& inPict)
{
    // The upper bound keeps the cast to the signed Size below from overflowing.
    if (inPict.size() < 10 || inPict.size() > 0x7FFFFFFF) return QImage();
    Handle h = NewHandle(static_cast<Size>(inPict.size()));
    if (h == nullptr) return QImage();
    std::memcpy(*h, inPict.data(), inPict.size());
    // The handle is used directly as a picture, so the bytes must be the picture from its very
    // start, with no file header in front.
    auto pic = reinterpret_cast<PicHandle>(h);
    Rect frame;
    QDGetPictureBounds(pic, &frame);
    SInt32 w = frame.right - frame.left, hgt = frame.bottom - frame.top;
    QImage image;
    // The limit is tested before the offscreen world is made and also keeps the SInt16 casts in
    // range. At 32 bits a pixel, 4096 by 4096 already takes 64 MB.
    if (w > 0 && hgt > 0 && w <= 4096 && hgt <= 4096) {
        // The target starts at 0,0 wherever the picture's own frame lies. DrawPicture maps the
        // frame onto it, so a frame from 100,100 to 150,180 fills an image 80 wide and 50 high.
        Rect bounds = {0, 0, static_cast<SInt16>(hgt), static_cast<SInt16>(w)};
        GWorldPtr world = nullptr;
        if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) == noErr) {
            // The current port is shared state. It is saved before the switch and put back before
            // the world is disposed of, so the caller goes on drawing where it was.
            CGrafPtr savedPort;
            GDHandle savedDevice;
            GetGWorld(&savedPort, &savedDevice);
            SetGWorld(world, nullptr);
            EraseRect(&bounds);
            DrawPicture(pic, &bounds);
            SetGWorld(savedPort, savedDevice);
            // A deep copy: the pixels belong to the world, which is gone after the next line.
            image = world->target->Image().copy();
            DisposeGWorld(world);
        }
    }
    DisposeHandle(h);
    return image;
}

// --- clipboard -----------------------------------------------------------------------------

class QtClipboard : public IClipboardService {
public:
    // Also removes what other programs put there. The next Put then finds no flavours of ours to
    // keep and starts afresh.
    void Clear() override
    {
        QyEnsureGuiApplication();
        QGuiApplication::clipboard()->clear();
    }

    // Adds one flavour to what this process already offers. Qt replaces the clipboard as a whole,
    // so a new QMimeData is filled with the old flavours first and the new one second. Putting
    // 'TEXT' and then 'PICT' leaves both, and putting a type twice keeps the later bytes.
    void Put(ResType inType, const void* inData, SInt32 inLength) override
    {
        QyEnsureGuiApplication();
        QClipboard* clip = QGuiApplication::clipboard();
        auto* data = new QMimeData;
        // Our own flavours already there stay; another program's do not.
        if (const QMimeData* old = clip->mimeData(); old != nullptr && IsOurs(old)) {
            for (const QString& format : old->formats()) data->setData(format, old->data(format));
            // The image is held as a variant rather than as the bytes of one format, so it is
            // carried over separately.
            if (old->hasImage()) data->setImageData(old->imageData());
        }
        // A negative length counts as no bytes, which still puts the flavour there, but empty.
        std::string bytes(static_cast<const char*>(inData), static_cast<size_t>(inLength > 0 ? inLength : 0));
        data->setData(QString::fromStdString(MimeTypeForFlavor(inType)), QByteArray(bytes.data(), static_cast<int>(bytes.size())));
        // Written with each Put. Without the mark the next Put would take these flavours for
        // another program's and drop them, and Fetch would refuse the private types.
        data->setData(kOriginMime, QByteArray::fromStdString(QyProcessOriginMark()));
        // A plain-text version for programs that do not know our MIME type. Fetch in this process
        // reads the exact bytes instead, so nothing is lost in the conversion.
        if (inType == 'TEXT') data->setText(QString::fromStdString(ToOutsideText(bytes)));
        if (inType == 'PICT') {
            QImage image = PictureImage(bytes);
            if (!image.isNull()) data->setImageData(image);
        }
        // The clipboard takes ownership of the new data and lets go of the old, which is why the
        // old flavours had to be copied before this call.
        clip->setMimeData(data);
    }

    // Tries the exact bytes under our MIME name first, then ordinary text from another program.
    // outData is changed only when the answer is true.
    bool Fetch(ResType inType, std::string& outData) override
    {
        QyEnsureGuiApplication();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data == nullptr) return false;
        QString mime = QString::fromStdString(MimeTypeForFlavor(inType));
        // With our mark present, a type of any kind is accepted. Without it, which includes a
        // second running copy of the program, FlavorAcceptedFromOutside decides.
        if (data->hasFormat(mime) && (IsOurs(data) || FlavorAcceptedFromOutside(inType))) {
            QByteArray bytes = data->data(mime);
            outData.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
            return true;
        }
        // Only for data that is not ours: our own plain text was made from a 'TEXT' flavour, which
        // the test above has already found.
        if (inType == 'TEXT' && !IsOurs(data) && data->hasText()) {
            outData = FromOutsideText(data->text().toStdString());
            return true;
        }
        return false;
    }

    // Runs the whole Fetch and discards the bytes, so the two cannot disagree about outside text
    // or refused types. The price is a copy of the data for each question.
    bool Has(ResType inType) override
    {
        std::string ignored;
        return Fetch(inType, ignored);
    }

    // The format being there is not enough, since another copy of the program writes the same
    // format with a different mark.
    static bool IsOurs(const QMimeData* inData)
    {
        return inData->hasFormat(kOriginMime) &&
               inData->data(kOriginMime).toStdString() == QyProcessOriginMark();
    }
};

// Made by the first InstallQtClipboard and kept until the process ends; later installs register
// the same object again.
QtClipboard* sClipboard = nullptr;

// --- file dialogs ----------------------------------------------------------------------------

QString DialogText(const std::string& inMacRoman, const char* inDefault)
{
    return inMacRoman.empty() ? QString::fromUtf8(inDefault) : QString::fromStdString(MacRomanToUTF8(inMacRoman));
}

// The save dialog of a request with kinds of file: the request's rules name
// the file when the person picks a filter and before the dialog's own
// question about replacing a file, so that question is about the file that
// will be written.
class QtSaveAsDialog : public QFileDialog {
public:
    explicit QtSaveAsDialog(SaveFileRequest& request) : QFileDialog(nullptr), fRequest(request)
    {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        // Qt's own dialog: the platform's cannot rename before it asks.
        setOption(QFileDialog::DontUseNativeDialog, true);
        QStringList filters;
        for (const std::string& f : request.nameFilters) filters << QString::fromStdString(f);
        if (!filters.isEmpty()) {
            setNameFilters(filters);
            // An index past the end of the list leaves the dialog on the filter Qt starts with.
            if (request.selectedFilter < size_t(filters.size())) selectNameFilter(filters[int(request.selectedFilter)]);
        }
        selectFile(QString::fromStdString(MacRomanToUTF8(request.defaultName)));
        // Connected last, so that setting the first filter and the default name above cannot run
        // the naming rule. After this, picking a filter renames whatever is in the name field at
        // that moment.
        connect(this, &QFileDialog::filterSelected, this, [this](const QString&) { Rename(fRequest.nameForFilter); });
    }

    // The index of the filter in the request's list, found by its text. When the text is not in
    // the list, as in a request without filters, the index the request came with is kept.
    size_t ChosenFilter() const
    {
        const qsizetype i = nameFilters().indexOf(selectedNameFilter());
        return i < 0 ? fRequest.selectedFilter : size_t(i);
    }

    void accept() override
    {
        Rename(fRequest.finishName);
        QFileDialog::accept();
    }

private:
    // Passes the leaf name and the filter index to the rule and puts the answer back in the
    // dialog. An empty rule, no file, a folder or an unchanged name leaves the field alone.
    void Rename(const std::function<std::string(const std::string&, size_t)>& rule)
    {
        if (!rule) return;
        const QStringList files = selectedFiles();
        if (files.isEmpty()) return;
        const QFileInfo info(files.first());
        // A folder in the name field is a way into that folder. Renaming it would turn the step
        // into a new file name.
        if (info.fileName().isEmpty() || info.isDir()) return;
        const std::string leaf = info.fileName().toStdString();
        const std::string renamed = rule(leaf, ChosenFilter());
        if (renamed == leaf) return;
        const QString name = QString::fromStdString(renamed);
        // The field gets the bare name when the file lies in the folder shown, and the full path
        // otherwise, so that a typed path keeps its folder. With /a shown and /b/x typed, a rule
        // that adds .txt gives "/b/x.txt" and not "x.txt", which would mean /a/x.txt.
        const QString path = info.dir().filePath(name);
        // selectFile leaves a name field that has the focus as typed.
        if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            field->setText(directory().absoluteFilePath(name) == path ? name : path);
        else
            selectFile(path);
    }

    // A reference to the caller's request, whose naming rules are called while the dialog runs.
    // The request must therefore outlive the dialog, as it does in AskSaveFileAs.
    SaveFileRequest& fRequest;
};

// The chooser of existing files (and folders). The request's message is the
// prompt above the list, the accept button keeps its short label. What is
// picked in the list is chosen as it is: every file of a selection made
// with Ctrl or Shift, and a folder picked by itself when folders may be
// chosen (a double click still opens it).
class QtChooserDialog : public QFileDialog {
public:
    explicit QtChooserDialog(const FileChooserRequest& request)
        : QFileDialog(nullptr, DialogText(request.title, "Choose")), fAllowFolders(request.allowFolders)
    {
        // Qt's own dialog: the platform's cannot take files and folders at once.
        setOption(QFileDialog::DontUseNativeDialog, request.allowFolders);
        // This mode also decides in accept whether more than one picked row may be taken.
        setFileMode(request.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        const QStringList filters = QtNameFilters(request.types);
        if (!filters.isEmpty()) setNameFilters(filters);
        if (!request.message.empty()) ShowPrompt(DialogText(request.message, ""));
        if (!request.startFolder.empty()) {
            const QString start = QString::fromStdString(request.startFolder);
            // A start path is either selected as an item in its parent folder or opened as the
            // folder shown.
            if (request.selectStart) selectFile(start);
            else setDirectory(start);
        }
    }

    // What the person chose, after an accepted dialog.
    QStringList Chosen() const { return fPicked.isEmpty() ? selectedFiles() : fPicked; }

    // Three cases in turn: a typed folder is left to Qt, rows selected in the list are taken as
    // they are, and everything else, such as a typed file name, is left to Qt. Only the middle
    // case fills fPicked, which Chosen then prefers to Qt's own selection.
    void accept() override
    {
        // A folder typed into the name field is a way into it, as always.
        if (const auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            // Several selected files appear in the field as quoted names, such as "a" "b". A
            // leading quote therefore means a list and is not tested as a folder path.
            const QString typed = field->text().trimmed();
            if (!typed.isEmpty() && !typed.startsWith(QLatin1Char('"')) &&
                QFileInfo(directory().absoluteFilePath(typed)).isDir())
                return QFileDialog::accept();
        }
        const QStringList picked = PickedInList();
        bool anyFolder = false;
        for (const QString& path : picked) anyFolder = anyFolder || QFileInfo(path).isDir();
        // A single row is enough in either mode, and several need ExistingFiles. One folder among
        // the rows sends the whole selection to Qt unless folders are allowed.
        if (!picked.isEmpty() && (!anyFolder || fAllowFolders) && (picked.size() == 1 || fileMode() == ExistingFiles)) {
            for (const QString& path : picked)
                if (!QFileInfo::exists(path)) return QFileDialog::accept();   // Qt tells what is missing
            // Kept here because the dialog closes through QDialog::accept. QFileDialog::accept
            // would open a selected folder instead of choosing it.
            fPicked = picked;
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

    // Static and public, so that QtFileDialogs builds the filters of its single-file dialog in the
    // same way.
    static QStringList QtNameFilters(const std::vector<OSType>& types)
    {
        QStringList list;
        for (const std::string& filter : FileDialogNameFilters(types)) list << QString::fromStdString(filter);
        return list;
    }

private:
    // The rows selected in the folder shown, as paths. The selection can
    // keep a row of the folder left behind (the folder typed to go into it
    // was selected there); taken along, Qt's accept went into that folder
    // again instead of choosing the files clicked with Ctrl.
    QStringList PickedInList() const
    {
        QStringList paths;
        // Found by the name it has inside Qt's own dialog. When there is no such view, the empty
        // answer makes accept fall back to Qt's handling.
        const auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (list == nullptr || list->selectionModel() == nullptr) return paths;
        for (const QModelIndex& index : list->selectionModel()->selectedRows())
            if (index.parent() == list->rootIndex()) paths << index.data(QFileSystemModel::FilePathRole).toString();
        return paths;
    }

    // The prompt as a line of its own above the dialog's panes (Qt's own
    // dialog has a grid layout; the platform's shows no prompt).
    void ShowPrompt(const QString& text)
    {
        // With no grid layout the prompt is left out and the dialog works as before.
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (grid == nullptr) return;
        auto* prompt = new QLabel(text, this);
        prompt->setWordWrap(true);
        prompt->setObjectName(QStringLiteral("qyPrompt"));
        // Every row moves down one to make room at the top.
        QList<std::tuple<QLayoutItem*, int, int, int, int>> items;
        // The position is read before the item is taken out, because the layout forgets it then.
        // Taking out item 0 moves the others up, so the loop ends when the layout is empty. The
        // items belong to this code until addItem hands them back.
        while (grid->count() > 0) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(0, &row, &column, &rows, &columns);
            items.append({grid->takeAt(0), row, column, rows, columns});
        }
        const int width = std::max(1, grid->columnCount());
        // The prompt spans the full width of row 0, and what was in row 0 goes to row 1, row 1 to
        // row 2 and so on, with columns and spans unchanged.
        grid->addWidget(prompt, 0, 0, 1, width);
        for (const auto& [item, row, column, rows, columns] : items) grid->addItem(item, row + 1, column, rows, columns);
    }

    // Kept from the request because accept needs it after the constructor's argument may be gone.
    bool fAllowFolders;
    // Paths taken straight from the list by accept. Empty means that Qt's selectedFiles holds the
    // answer.
    QStringList fPicked;
};

class QtFileDialogs : public IFileDialogService {
    static QStringList QtNameFilters(const std::vector<OSType>& types) { return QtChooserDialog::QtNameFilters(types); }

public:
    bool AskSaveFile(const std::string& defaultName, FSSpec& outSpec) override
    {
        bool replacing = false;
        return AskSaveFileReplacing(defaultName, outSpec, replacing);
    }

    // True when a file was chosen and its folder can be used. outReplacing is set only once a path
    // has been chosen, so a cancelled dialog leaves it as it was.
    bool AskSaveFileReplacing(const std::string& defaultName, FSSpec& outSpec, bool& outReplacing) override
    {
        QyEnsureGuiApplication();
        // Qt's dialog asks before an existing file is replaced.
        QString path = QFileDialog::getSaveFileName(nullptr, QString(), QString::fromStdString(MacRomanToUTF8(defaultName)));
        if (path.isEmpty()) return false;
        OSErr err = FSPathMakeFSSpec(path.toStdString(), &outSpec);
        // noErr means that the file exists already. fnfErr means that it does not but the
        // specification is still good for creating it, so both count as success; other errors do
        // not.
        outReplacing = err == noErr;
        return err == noErr || err == fnfErr;
    }

    bool AskSaveFileAs(SaveFileRequest& request, FSSpec& outSpec, bool& outReplacing) override
    {
        QyEnsureGuiApplication();
        QtSaveAsDialog dialog(request);
        if (dialog.exec() != QDialog::Accepted) return false;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return false;
        // Written back only after acceptance, so a cancelled dialog leaves the caller's choice of
        // kind untouched. The name in the dialog has by then been through finishName.
        request.selectedFilter = dialog.ChosenFilter();
        const OSErr err = FSPathMakeFSSpec(files.first().toStdString(), &outSpec);
        outReplacing = err == noErr;
        return err == noErr || err == fnfErr;
    }

    bool AskOpenFile(const std::string& title, const std::string&, const std::vector<OSType>& types,
                     FSSpec& outSpec) override
    {
        QyEnsureGuiApplication();
        // Qt's static function takes the filters as one string with ";;" between them.
        QString path = QFileDialog::getOpenFileName(nullptr, DialogText(title, "Open"), QString(),
                                                    QtNameFilters(types).join(QStringLiteral(";;")));
        if (path.isEmpty()) return false;
        // Unlike the save dialogs, fnfErr is a failure here, since a file to open has to exist.
        return FSPathMakeFSSpec(path.toStdString(), &outSpec) == noErr;
    }

    bool AskChooseFolder(const std::string& title, const std::string&, FSSpec& outFolder) override
    {
        QyEnsureGuiApplication();
        QString path = QFileDialog::getExistingDirectory(nullptr, DialogText(title, "Choose a Folder"));
        if (path.isEmpty()) return false;
        return FSPathMakeFSSpec(path.toStdString(), &outFolder) == noErr;
    }

    // Cancelling leaves outItems alone. After acceptance a path that gives no valid FSSpec is
    // dropped, so the list can be shorter than the selection, and false comes back when nothing is
    // left.
    bool AskChooseItems(const FileChooserRequest& request, std::vector<FSSpec>& outItems) override
    {
        QyEnsureGuiApplication();
        QtChooserDialog dialog(request);
        if (dialog.exec() != QDialog::Accepted) return false;
        outItems.clear();
        for (const QString& path : dialog.Chosen()) {
            FSSpec spec;
            if (FSPathMakeFSSpec(path.toStdString(), &spec) == noErr) outItems.push_back(spec);
        }
        return !outItems.empty();
    }
};

// --- addresses -------------------------------------------------------------------------------

class QtURLOpener : public IURLOpenService {
public:
    OSStatus OpenURL(const std::string& inURL) override
    {
        QyEnsureGuiApplication();
        // Strict parsing refuses a malformed address instead of repairing it. The two error codes
        // tell callers which step failed: the address itself, or the desktop's attempt to open it.
        QUrl url(QString::fromStdString(inURL), QUrl::StrictMode);
        if (!url.isValid()) return kLSApplicationNotFoundErr;
        return QDesktopServices::openUrl(url) ? noErr : kLSUnknownErr;
    }
};

// --- cursors ---------------------------------------------------------------------------------

// The nearest standard shape of a cursor ID; also what shows when the
// program's own image of the ID is missing or damaged.
Qt::CursorShape ShapeFor(ResIDT inCursorID)
{
    // Several IDs share a shape, and an ID not listed gets the arrow, so there is an answer for
    // each ID.
    switch (inCursorID) {
    case kArrowCursorID: return Qt::ArrowCursor;
    case iBeamCursor: return Qt::IBeamCursor;
    case crossCursor:
    case plusCursor:
    case 1201:
    case 1202:
    case 1206: return Qt::CrossCursor;
    case watchCursor: return Qt::WaitCursor;
    case kHandCursorID: return Qt::OpenHandCursor;
    case 6:
    case 1027: return Qt::SplitHCursor;  // a column border of the column bar
    case 7:
    case 1026: return Qt::SplitVCursor;
    case 12: return Qt::SizeFDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

// A cursor image of the program (Resources/CURS/<id>.txt): the line
// "hot=h,v", then 16 rows of 16 characters, '.' clear, 'X' black, 'o' white.
// False when there is none or it is damaged.
bool ReadQtCursorImage(ResIDT inCursorID, QImage& outImage, QPoint& outHotSpot)
{
    // Both outputs are written only at the very end. A row found damaged halfway leaves them
    // untouched, and QtCursorForID then uses the standard shape.
    const std::string name = "CURS/" + std::to_string(inCursorID) + ".txt";
    const EmbeddedResource* res = FindEmbeddedResource(name.c_str());
    if (res == nullptr) return false;
    std::vector<std::string> lines;
    const std::string text(reinterpret_cast<const char*>(res->data), res->size);
    size_t start = 0;
    // Splits the text by hand: a CR before the LF is removed, empty lines are skipped, and a last
    // line without a line end still counts.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    int hotH = -1, hotV = -1;
    // Seventeen lines are the hot-spot line and the sixteen rows. Both numbers must be read, and
    // the test after this keeps them inside the image, from 0 to 15.
    if (lines.size() != 17 || std::sscanf(lines[0].c_str(), "hot=%d,%d", &hotH, &hotV) != 2) return false;
    if (hotH < 0 || hotH > 15 || hotV < 0 || hotV > 15) return false;
    QImage image(16, 16, QImage::Format_ARGB32);
    // Everything starts clear, so a '.' below has nothing to draw.
    image.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y) {
        const std::string& row = lines[static_cast<size_t>(y) + 1];
        if (row.size() != 16) return false;
        for (int x = 0; x < 16; ++x) {
            switch (row[static_cast<size_t>(x)]) {
            case 'X': image.setPixelColor(x, y, QColor(0, 0, 0)); break;
            case 'o': image.setPixelColor(x, y, QColor(255, 255, 255)); break;
            case '.': break;
            default: return false;
            }
        }
    }
    outImage = image;
    outHotSpot = QPoint(hotH, hotV);
    return true;
}

// The cursor shown for an ID: the program's own image when it has one, made
// once; otherwise the nearest standard shape.
QCursor QtCursorForID(ResIDT inCursorID)
{
    // Never destroyed: pixmaps must not outlive the application object.
    static auto* sMade = new std::map<ResIDT, QCursor>;
    // The fallback shape is remembered as well as an image, so a missing or damaged resource is
    // looked up once and not on each cursor change.
    auto found = sMade->find(inCursorID);
    if (found != sMade->end()) return found->second;
    QImage image;
    QPoint hot;
    QCursor cursor = ReadQtCursorImage(inCursorID, image, hot)
                         ? QCursor(QPixmap::fromImage(image), hot.x(), hot.y())
                         : QCursor(ShapeFor(inCursorID));
    sMade->emplace(inCursorID, cursor);
    return cursor;
}

// Shows a cursor for the whole application through Qt's override cursor, which wins over the
// cursors of single widgets.
class QtCursorDisplay : public ICursorDisplay {
public:
    void ShowCursor(ResIDT inCursorID, Boolean inAnimated) override
    {
        QyEnsureGuiApplication();
        QCursor cursor = inAnimated ? QCursor(Qt::BusyCursor) : QtCursorForID(inCursorID);
        // Qt keeps override cursors on a stack. The first call pushes one and later calls replace
        // it, so the stack stays one deep however often the cursor changes.
        if (mOverriding) QGuiApplication::changeOverrideCursor(cursor);
        else QGuiApplication::setOverrideCursor(cursor);
        mOverriding = true;
    }

private:
    // True once our override is on Qt's stack; nothing here takes it off again.
    bool mOverriding = false;
};

// --- drags -----------------------------------------------------------------------------------

void PutU32(QByteArray& out, UInt32 v)
{
    // The highest byte goes first, whatever the machine's byte order: 0x01020304 is appended as 01
    // 02 03 04. GetU32 relies on this order.
    for (int s = 24; s >= 0; s -= 8) out.append(static_cast<char>((v >> s) & 0xFF));
}

// Reads one number and moves ioPos past it. With fewer than four bytes left, as at position 8 of
// 10, it returns false and changes neither ioPos nor out.
bool GetU32(const QByteArray& in, qsizetype& ioPos, UInt32& out)
{
    if (ioPos + 4 > in.size()) return false;
    out = 0;
    // The cast to UInt8 matters: a byte such as 0xFF in a signed char would otherwise set the
    // higher bits too.
    for (int k = 0; k < 4; ++k) out = (out << 8) | static_cast<UInt8>(in[ioPos + k]);
    ioPos += 4;
    return true;
}

// The layout is the serial in two halves, the number of flavours, then for each one its item,
// type, flags, length and bytes. One flavour of 5 bytes takes 12 + 16 + 5 = 33 bytes. The origin
// mark and the plain text are not in it; CarryWithQt sends them as formats of their own. A change
// here needs the same change in DecodeCarried.
QByteArray EncodeCarried(const SCarriedDrag& inDrag)
{
    QByteArray out;
    PutU32(out, static_cast<UInt32>(inDrag.dragSerial >> 32));
    PutU32(out, static_cast<UInt32>(inDrag.dragSerial));
    PutU32(out, static_cast<UInt32>(inDrag.flavors.size()));
    for (const SCarriedFlavor& f : inDrag.flavors) {
        PutU32(out, f.item);
        PutU32(out, f.type);
        PutU32(out, f.flags);
        PutU32(out, static_cast<UInt32>(f.data.size()));
        out.append(f.data.data(), static_cast<qsizetype>(f.data.size()));
    }
    return out;
}

// Bounds-checked: the bytes may come from anywhere.
bool DecodeCarried(const QByteArray& in, SCarriedDrag& outDrag)
{
    // Reads the fields in the order EncodeCarried writes them. A failure can leave some flavours
    // already added to outDrag, so the caller has to clear them, as CarriedFromMime does.
    qsizetype pos = 0;
    UInt32 hi = 0, lo = 0, count = 0;
    if (!GetU32(in, pos, hi) || !GetU32(in, pos, lo) || !GetU32(in, pos, count)) return false;
    outDrag.dragSerial = (static_cast<UInt64>(hi) << 32) | lo;
    // Stops an absurd count before the loop begins; the length tests inside would end it too, but
    // only when the bytes run out.
    if (count > 100000) return false;
    for (UInt32 i = 0; i < count; ++i) {
        SCarriedFlavor f{};
        UInt32 length = 0;
        // The length is compared with what remains after the four numbers. In a block of 33 bytes
        // with one flavour pos is then 28, so a length of 5 passes and 6 fails.
        if (!GetU32(in, pos, f.item) || !GetU32(in, pos, f.type) || !GetU32(in, pos, f.flags) ||
            !GetU32(in, pos, length) || length > static_cast<UInt32>(in.size() - pos))
            return false;
        f.data.assign(in.constData() + pos, length);
        pos += length;
        outDrag.flavors.push_back(std::move(f));
    }
    return true;
}

// Collects what a drag offers, each part on its own: a damaged flavour block is emptied, but the
// text and the file paths can still be dropped.
SCarriedDrag CarriedFromMime(const QMimeData* inData)
{
    SCarriedDrag carried;
    if (inData->hasFormat(kOriginMime)) carried.originMark = inData->data(kOriginMime).toStdString();
    if (inData->hasFormat(kDragMime) && !DecodeCarried(inData->data(kDragMime), carried)) carried.flavors.clear();
    if (inData->hasText()) carried.plainTextUTF8 = inData->text().toStdString();
    // Files from a file manager, whatever program offers them.
    if (inData->hasFormat("text/uri-list"))
        carried.localFilePaths = LocalPathsOfURIList(inData->data("text/uri-list").toStdString());
    return carried;
}

// A Point lists v before h, so y comes first. Fractions are cut off.
Point GlobalPoint(QPointF inGlobal)
{
    return Point{static_cast<SInt16>(inGlobal.y()), static_cast<SInt16>(inGlobal.x())};
}

// True for the top-level widget of one of our windows. The comparison goes through window(),
// because the widget an LWindow holds may itself sit inside the top-level one.
bool IsOurWindowWidget(QObject* inObject)
{
    auto* w = qobject_cast<QWidget*>(inObject);
    if (w == nullptr || !w->isWindow()) return false;
    for (LWindow* window : LWindow::WindowList())
        if (window->GetWidget() != nullptr && window->GetWidget()->widget &&
            window->GetWidget()->widget->window() == w)
            return true;
    return false;
}

// The drag image: the outline of the dragged rows, as a picture whose
// hot spot is where the drag began.
QPixmap DragOutlinePixmap(DragRef inDrag, Point inWhere, QPoint& outHotSpot)
{
    // Draws the drag's rectangles, given in global coordinates, into a pixmap the size of their
    // union. With no rectangles or an empty union the result is null and outHotSpot is not set.
    std::vector<Rect> rects;
    GetDragImageRects(inDrag, rects);
    if (rects.empty()) return {};
    Rect bounds = rects.front();
    for (const Rect& r : rects) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    // A huge selection shows its first screenful.
    const int width = std::min(bounds.right - bounds.left, 2048);
    // The cut is made at the right and bottom, so the top-left corner, from which the hot spot is
    // measured, stays where it was.
    const int height = std::min(bounds.bottom - bounds.top, 2048);
    if (width <= 0 || height <= 0) return {};
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed on; a pixmap should not be
        // copied while it is being painted.
        QPainter painter(&pixmap);
        for (const Rect& r : rects)
            painter.fillRect(r.left - bounds.left, r.top - bounds.top, r.right - r.left, r.bottom - r.top,
                             QColor(0, 0, 0, 200));
    }
    // Measured from the union's corner: with the corner at h 100, v 50 and a drag begun at h 120,
    // v 60 it is 20,10. For a huge selection it can lie outside the shortened pixmap.
    outHotSpot = QPoint(inWhere.h - bounds.left, inWhere.v - bounds.top);
    return pixmap;
}

// The drag image while a drag is tracked over the program's own windows: a
// window of its own that takes no input and follows the mouse.
class DragImageWindow {
public:
    // A drag without an outline makes no label, and MoveTo and Hide then do nothing. The label is
    // not shown here; the first MoveTo does that once it has a place.
    DragImageWindow(DragRef inDrag, Point inWhere)
    {
        QPixmap pixmap = DragOutlinePixmap(inDrag, inWhere, mHotSpot);
        if (pixmap.isNull()) return;
        mLabel = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                                         Qt::WindowDoesNotAcceptFocus);
        mLabel->setAttribute(Qt::WA_TranslucentBackground);
        mLabel->setAttribute(Qt::WA_ShowWithoutActivating);
        mLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        mLabel->setObjectName("qyntel-drag-image");
        mLabel->setPixmap(pixmap);
        mLabel->resize(pixmap.size());
        // Only the outline belongs to the window: without a compositing
        // window manager a translucent window shows black where it is clear.
        mLabel->setMask(pixmap.mask());
    }
    // Removes the window on each way out of Track, including a cancelled drag that returns in the
    // middle of the loop.
    ~DragImageWindow() { delete mLabel; }
    // Copying is ruled out because two objects would delete the same label.
    DragImageWindow(const DragImageWindow&) = delete;
    DragImageWindow& operator=(const DragImageWindow&) = delete;
    void MoveTo(Point inWhere)
    {
        if (mLabel == nullptr) return;
        // Taking off the hot spot keeps the outline in the same position relative to the mouse as
        // when the drag began. The move comes before the first show, so the window does not appear
        // elsewhere for a moment.
        mLabel->move(inWhere.h - mHotSpot.x(), inWhere.v - mHotSpot.y());
        if (!mLabel->isVisible()) mLabel->show();
    }
    void Hide()
    {
        if (mLabel != nullptr) mLabel->hide();
    }

private:
    QLabel* mLabel = nullptr;
    QPoint mHotSpot;
};

// Has two parts that work together: Track runs a drag begun in this program, and eventFilter
// answers Qt's drag events on our windows, both for drags from other programs and for our own once
// CarryWithQt has handed it to Qt.
class QtDragTracker : public QObject, public IDragTracker {
public:
    // Over the program's own windows the drag is tracked here, on the event
    // pump, as any mouse tracking is: every move asks the drop area under
    // the mouse, and the release drops there at once, however fast the hand.
    // Qt carries it only once it leaves for another program's window.
    OSErr Track(DragRef inDrag, const EventRecord& inEvent) override
    {
        QyEnsureGuiApplication();
        IEventPump& pump = EventPumpService::Get();
        DragImageWindow image(inDrag, inEvent.where);
        Point where = inEvent.where;
        // Makes the first round report a position even if the mouse is exactly where the previous
        // drag ended, since mLast still holds that place.
        bool moved = false;
        // Zero means that no stay outside our windows is being timed. Coming back over one of them
        // sets it to zero again.
        UInt32 outsideSince = 0;
        for (;;) {
            // Lets waiting input in before the mouse and the button are looked at. Without it
            // neither the release nor a cancel could be seen in this loop.
            pump.Pump(UEventPump::CurrentLevel());
            EventRecord up{};
            // A release brings the position where it happened, and that is used instead of the
            // present mouse position. A hand that has already moved on does not shift the drop.
            const bool released = pump.FindEvent(mUpMask, up, true);
            if (released) where = up.where;
            else GetGlobalMouse(&where);
            // A drop area hears of a move only when the position changes. Since this comes before
            // the exit test, the place of the release is also reported as a move before the drop
            // there.
            if (!moved || where.h != mLast.h || where.v != mLast.v) {
                moved = true;
                mLast = where;
                image.MoveTo(where);
                DeliverDragOver(inDrag, where);
            }
            // The button can be up without a release event in the queue. The drag then ends all
            // the same, with a drop at the last known position.
            if (released || !pump.Button()) break;
            if (CheckEventQueueForUserCancel()) return userCanceledErr;
            // Crossing between two of our windows takes a moment; a drag that
            // stays outside them has left for another program.
            if (OverOurWindow(where)) outsideSince = 0;
            else if (outsideSince == 0) outsideSince = pump.Ticks() | 1;
            else if (pump.Ticks() - outsideSince > kTicksBeforeLeaving && CanCarryToOtherPrograms()) {
                // The Qt drag shows an outline of its own, so ours has to go first or there would
                // be two.
                image.Hide();
                return CarryWithQt(inDrag, where);
            }
            // Waits a tick between rounds, so that holding the mouse still does not keep the
            // processor busy.
            pump.Wait(UEventPump::CurrentLevel(), 1);
        }
        image.Hide();
        // A drop that nobody takes is reported like a cancelled drag.
        return DeliverDrop(inDrag, where) == noErr ? noErr : static_cast<OSErr>(userCanceledErr);
    }

    // Installed on the application object, so it sees the events of each widget and must let
    // through what does not concern it. Returning false passes an event on; true ends its handling
    // here.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QEvent::Type type = event->type();
        // Qt sends drag events only to widgets that accept drops. Switching this on at each show
        // covers windows made after the tracker was installed, and the show event itself goes on
        // as usual.
        if (type == QEvent::Show && IsOurWindowWidget(watched)) static_cast<QWidget*>(watched)->setAcceptDrops(true);
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only the top-level widget answers. Events for its children pass through, so one move is
        // not delivered twice.
        if (widget == nullptr || !IsOurWindowWidget(widget->window()) || widget != widget->window()) return false;
        // Qt's enter and move events derive from QDropEvent, so one cast serves the three types.
        auto* drop = static_cast<QDropEvent*>(event);
        SCarriedDrag carried = CarriedFromMime(drop->mimeData());
        Boolean isNew = false;
        // isNew tells whether a DragRef was made for this event or the drag in progress was found
        // again. Only a new one is disposed of below; the other still belongs to whoever is
        // running Track.
        DragRef drag = ReceiveCarriedDrag(carried, isNew);
        Point where = GlobalPoint(widget->mapToGlobal(drop->position()));
        bool ok = false;
        if (type == QEvent::Drop) {
            ok = DeliverDrop(drag, where) == noErr;
            // This is how the result reaches CarryWithQt, which is waiting inside exec while the
            // filter runs.
            if (ok && !isNew) mAccepted = true;
        } else {
            ok = DeliverDragOver(drag, where);
        }
        if (isNew) DisposeDrag(drag);
        // Tells the source whether a drop here would be taken, which also sets the cursor the
        // person sees during a move.
        if (ok) drop->acceptProposedAction();
        else drop->ignore();
        return true;
    }

private:
    // In the pump's ticks: the drag goes over to Qt after more than this many in a row outside our
    // windows.
    static constexpr UInt32 kTicksBeforeLeaving = 15;

    // Tests the frame of each visible window, so a title bar or border counts as inside although
    // it belongs to no drop area.
    static bool OverOurWindow(Point inGlobal)
    {
        const QPoint at(inGlobal.h, inGlobal.v);
        for (LWindow* window : LWindow::WindowList()) {
            if (!window->IsVisible() || window->GetWidget() == nullptr || !window->GetWidget()->widget) continue;
            if (window->GetWidget()->widget->window()->frameGeometry().contains(at)) return true;
        }
        return false;
    }

    // A window system whose drags reach other programs.
    static bool CanCarryToOtherPrograms()
    {
        // These two Qt platforms have no desktop with other programs. There the drag stays in
        // Track's own loop until the release.
        const QString platform = QGuiApplication::platformName();
        return platform != "offscreen" && platform != "minimal";
    }

    // The drag goes on as a Qt drag, which other programs understand (and
    // which brings it back through the filter above).
    OSErr CarryWithQt(DragRef inDrag, Point inWhere)
    {
        SCarriedDrag carried;
        // Fills in the serial, the mark, the flavours and the text. When the drag comes back over
        // our windows, eventFilter rebuilds the same record from the formats set below.
        CarryDrag(inDrag, carried);
        auto* data = new QMimeData;
        data->setData(kOriginMime, QByteArray::fromStdString(carried.originMark));
        data->setData(kDragMime, EncodeCarried(carried));
        if (!carried.plainTextUTF8.empty()) data->setText(QString::fromStdString(carried.plainTextUTF8));
        // The front window's widget is named as the source if there is one; otherwise the tracker
        // itself, which is a QObject, takes its place.
        QWidget* source = nullptr;
        if (LWindow* front = LWindow::FrontWindow())
            if (front->GetWidget() != nullptr) source = front->GetWidget()->widget;
        auto* drag = new QDrag(source != nullptr ? static_cast<QObject*>(source) : this);
        drag->setMimeData(data);
        // The hot spot is measured from where the drag began, not from where it left our windows,
        // so the outline keeps its place under the mouse. inWhere serves if no origin is found.
        Point origin = inWhere;
        GetDragOrigin(inDrag, &origin);
        QPoint hotSpot;
        QPixmap pixmap = DragOutlinePixmap(inDrag, origin, hotSpot);
        if (!pixmap.isNull()) {
            drag->setPixmap(pixmap);
            drag->setHotSpot(hotSpot);
        }
        // Cleared before exec, which does not return until the drag is over. Meanwhile eventFilter
        // can set it, and a value left from an earlier drag must not be taken for this one's.
        mAccepted = false;
        drag->exec(Qt::CopyAction | Qt::MoveAction);
        return mAccepted ? noErr : static_cast<OSErr>(userCanceledErr);
    }

    // Set by eventFilter when a drag already known to this process is dropped successfully on one
    // of our windows.
    bool mAccepted = false;
    // The last position given to the drop areas. It outlives a drag, which is why Track does not
    // trust it in its first round.
    Point mLast = {0, 0};
};

// Kept for the life of the process, since it stays installed as the application's event filter.
QtDragTracker* sDragTracker = nullptr;

// --- pop-up menus ----------------------------------------------------------------------------

class QtMenuTracker : public IMenuTracker {
public:
    // Builds a Qt menu from the toolbox menu, runs it, and returns the number of the chosen item,
    // counted from 1, or 0 when the menu was closed without a choice.
    SInt16 TrackPopUp(MenuRef inMenu, Point inGlobalTopLeft, SInt16 inPopUpItem) override
    {
        QyEnsureGuiApplication();
        QMenu menu;
        QAction* under = nullptr;
        for (SInt16 i = 1; i <= static_cast<SInt16>(CountMenuItems(inMenu)); ++i) {
            MenuItemAttributes attrs = 0;
            GetMenuItemAttributes(inMenu, static_cast<MenuItemIndex>(i), &attrs);
            if (attrs & kMenuItemAttrSeparator) {
                menu.addSeparator();
                continue;
            }
            // A Pascal string: the length is in byte 0 and the text starts at byte 1, with no zero
            // at the end to rely on.
            Str255 text;
            GetMenuItemText(inMenu, static_cast<MenuItemIndex>(i), text);
            QAction* action = menu.addAction(QString::fromStdString(
                MenuItemTextToDisplay(std::string_view(reinterpret_cast<const char*>(text + 1), text[0]))));
            // Keeps the item's own number, in which separators count. In a menu of Cut, a
            // separator and Paste, choosing Paste returns 3 and not 2.
            action->setData(static_cast<int>(i));
            action->setEnabled(IsMenuItemEnabled(inMenu, static_cast<MenuItemIndex>(i)));
            CharParameter mark = 0;
            GetItemMark(inMenu, i, &mark);
            // Qt ignores a check on an action that is not checkable, so this must come first. Any
            // mark character shows as Qt's check.
            action->setCheckable(mark != 0);
            action->setChecked(mark != 0);
            if (i == inPopUpItem) under = action;
        }
        // With an action given, Qt places the menu so that this item lies at the point. With none,
        // or when inPopUpItem is a separator, the menu's top-left corner goes there.
        QAction* chosen = menu.exec(QPoint(inGlobalTopLeft.h, inGlobalTopLeft.v), under);
        return chosen != nullptr ? static_cast<SInt16>(chosen->data().toInt()) : 0;
    }
};

// --- print dialogs ---------------------------------------------------------------------------

class QtPrintDialogs : public IPrintDialogService {
public:
    // Loads the format into a QPrinter, lets Qt's dialog change it, and copies the result back.
    // Cancelling leaves the format untouched, as nothing is written to it before acceptance.
    bool PageSetup(PMPageFormat ioFormat) override
    {
        QyEnsureGuiApplication();
        QPrinter printer;
        PMOrientation orientation = kPMPortrait;
        PMGetOrientation(ioFormat, &orientation);
        const bool wasLandscape = orientation == kPMLandscape || orientation == kPMReverseLandscape;
        // Stand by in case the format gives no paper: 612 by 792 points is 8.5 by 11 inches. The
        // margins are in PMRect's order, top, left, bottom, right: a quarter inch above and below,
        // half an inch at the sides.
        double paperW = 612, paperH = 792;
        PMRect m{18, 36, 18, 36};
        QyGetPaper(ioFormat, paperW, paperH, m);
        // Qt's page setup serves only the system's printers; without one
        // (printing to PDF files) a plain dialog sets what the format holds.
        if (printer.outputFormat() != QPrinter::NativeFormat) return PlainPageSetup(ioFormat);
        // Margins of the turned paper, as the format turns them.
        const QMarginsF margins = wasLandscape ? QMarginsF(m.top, m.right, m.bottom, m.left)
                                               : QMarginsF(m.left, m.top, m.right, m.bottom);
        // The paper is given in portrait terms even for landscape; the orientation tells Qt to
        // turn it. The fuzzy match lets a size slightly off a standard one be recognised as that
        // paper.
        printer.setPageLayout(QPageLayout(QPageSize(QSizeF(paperW, paperH), QPageSize::Point, QString(),
                                                    QPageSize::FuzzyMatch),
                                          wasLandscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                                          QPageLayout::Point));
        QPageSetupDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted) return false;
        const QPageLayout chosen = printer.pageLayout();
        const bool landscape = chosen.orientation() == QPageLayout::Landscape;
        // The paper the person chose, with the printer's margins back in
        // portrait terms; a paper the format cannot hold keeps the old one.
        const QSizeF paper = chosen.pageSize().size(QPageSize::Point);
        const QMarginsF q = chosen.margins(QPageLayout::Point);
        // Undoes the turn made before the dialog. Portrait margins of top 10, left 20, bottom 30,
        // right 40 go in as left 10, top 40, right 30, bottom 20, and come back here as 10, 20,
        // 30, 40. If one mapping changes, the other must follow, or the margins would wander each
        // time the dialog is accepted.
        const PMRect portrait = landscape ? PMRect{q.left(), q.bottom(), q.right(), q.top()}
                                          : PMRect{q.top(), q.left(), q.bottom(), q.right()};
        QySetPaper(ioFormat, paper.width(), paper.height(), portrait);
        // Qt knows no reverse orientations: a reverse one the person left as
        // it was stays reverse.
        if (landscape != wasLandscape) PMSetOrientation(ioFormat, landscape ? kPMLandscape : kPMPortrait, false);
        return true;
    }

    // Paper, orientation and scale, the page format's own settings.
    static bool PlainPageSetup(PMPageFormat ioFormat)
    {
        PMOrientation orientation = kPMPortrait;
        PMGetOrientation(ioFormat, &orientation);
        double scale = 100.0;
        PMGetScale(ioFormat, &scale);
        double paperW = 612, paperH = 792;
        PMRect margins{18, 36, 18, 36};
        QyGetPaper(ioFormat, paperW, paperH, margins);
        const bool wasLandscape = orientation == kPMLandscape || orientation == kPMReverseLandscape;
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Page Setup"));
        // The layout gives the widgets added below to the dialog as children, so they are deleted
        // with it when this function returns.
        auto* form = new QFormLayout(&dialog);
        auto* paperBox = new QComboBox;
        const QPageSize::PageSizeId papers[] = {QPageSize::Letter, QPageSize::Legal, QPageSize::A4, QPageSize::A3,
                                                QPageSize::A5};
        int current = -1;
        for (QPageSize::PageSizeId id : papers) {
            const QSizeF size = QPageSize::size(id, QPageSize::Point);
            // A difference under one point counts as the same paper, since formats may hold
            // fractions: 595.28 by 841.89 matches Qt's A4 of 595 by 842. The count is read before
            // the item is added and is therefore that item's index.
            if (std::abs(size.width() - paperW) < 1 && std::abs(size.height() - paperH) < 1)
                current = paperBox->count();
            // The size goes along as the item's data, so the accepted paper is read back directly
            // and not worked out from the name.
            paperBox->addItem(QPageSize::name(id), size);
        }
        // A paper of no standard size stays on offer as it is.
        if (current < 0) {
            current = paperBox->count();
            paperBox->addItem(QStringLiteral("%1 x %2 pt").arg(paperW).arg(paperH), QSizeF(paperW, paperH));
        }
        paperBox->setCurrentIndex(current);
        form->addRow(QStringLiteral("Paper:"), paperBox);
        // The two buttons end up with the same parent, which makes Qt let only one of them be on
        // at a time.
        auto* portrait = new QRadioButton(QStringLiteral("Portrait"));
        auto* landscape = new QRadioButton(QStringLiteral("Landscape"));
        (wasLandscape ? landscape : portrait)->setChecked(true);
        auto* turns = new QHBoxLayout;
        turns->addWidget(portrait);
        turns->addWidget(landscape);
        form->addRow(QStringLiteral("Orientation:"), turns);
        auto* scaleBox = new QSpinBox;
        scaleBox->setRange(1, 10000);
        scaleBox->setSuffix(QStringLiteral(" %"));
        // Rounded to a whole percentage, and accepting the dialog stores what is shown: 66.7
        // becomes 67. Values outside the box's range are brought to its nearest end.
        scaleBox->setValue(static_cast<int>(scale + 0.5));
        form->addRow(QStringLiteral("Scale:"), scaleBox);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        form->addRow(buttons);
        if (dialog.exec() != QDialog::Accepted) return false;
        const QSizeF paper = paperBox->currentData().toSizeF();
        // The dialog has no fields for margins, so the ones read at the start go back with the new
        // paper.
        QySetPaper(ioFormat, paper.width(), paper.height(), margins);
        // A reverse orientation the person left as it was stays reverse.
        if (landscape->isChecked() != wasLandscape)
            PMSetOrientation(ioFormat, landscape->isChecked() ? kPMLandscape : kPMPortrait, false);
        PMSetScale(ioFormat, scaleBox->value());
        return true;
    }

    bool Print(PMPrintSettings ioSettings, PMPageFormat) override
    {
        QyEnsureGuiApplication();
        QPrinter printer;
        QPrintDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted) return false;
        // The range is set only when the person asked for one. Otherwise the first and last page
        // already in the settings stay as they are.
        if (printer.printRange() == QPrinter::PageRange) {
            PMSetFirstPage(ioSettings, static_cast<UInt32>(printer.fromPage()), false);
            PMSetLastPage(ioSettings, static_cast<UInt32>(printer.toPage()), false);
        }
        PMSetCopies(ioSettings, static_cast<UInt32>(printer.copyCount()), false);
        // "Print to file" in the dialog: the document becomes that PDF.
        const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
        // Also called with an empty path when no file was chosen, which clears a file left from an
        // earlier dialog, so the document goes to the printer.
        QySetPrintSettingsFile(ioSettings, toFile ? printer.outputFileName().toStdString() : std::string());
        return true;
    }
};

}  // namespace

// --- marks and MIME types ---------------------------------------------------------------------

const std::string& QyProcessOriginMark()
{
    // Made on first use and the same from then on. The process number alone could come up again in
    // a later process while the clipboard still holds old data; the random 64 bits tell the two
    // apart.
    static const std::string mark = [] {
        std::random_device rd;
        UInt64 token = (static_cast<UInt64>(rd()) << 32) ^ rd();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%ld:%016llx", static_cast<long>(::getpid()), static_cast<unsigned long long>(token));
        return std::string(buf);
    }();
    return mark;
}

// The name a flavour has on the clipboard and in drags. Letters and digits are used as they are,
// so 'TEXT' gives "application/x-qyntel-TEXT"; one other character puts the whole type in hex.
std::string MimeTypeForFlavor(OSType inType)
{
    // Movies and the vector forms of pictures go by their own names, so
    // other programs take them.
    if (inType == 'MooV') return "video/quicktime";
    if (inType == 'svg ') return "image/svg+xml";
    if (inType == 'PDF ') return "application/pdf";
    std::string code;
    for (int s = 24; s >= 0; s -= 8) {
        char c = static_cast<char>((inType >> s) & 0xFF);
        // The cast to unsigned char is needed because Mac type codes can contain bytes above 127,
        // which isalnum must not get as negative numbers.
        if (!std::isalnum(static_cast<unsigned char>(c))) return std::string("application/x-qyntel-") + EncodeOSTypeHex(inType);
        code += c;
    }
    return "application/x-qyntel-" + code;
}

// The reverse of MimeTypeForFlavor. The three public names are tried first, then the prefix with
// either four plain characters or nine in hex form. outType means something only when the answer
// is true, as a bad character can stop the work halfway.
Boolean FlavorFromMimeType(const std::string& inMime, OSType& outType)
{
    static const std::string prefix = "application/x-qyntel-";
    if (inMime == "video/quicktime") {
        outType = 'MooV';
        return true;
    }
    if (inMime == "image/svg+xml") {
        outType = 'svg ';
        return true;
    }
    if (inMime == "application/pdf") {
        outType = 'PDF ';
        return true;
    }
    if (inMime.compare(0, prefix.size(), prefix) != 0) return false;
    std::string code = inMime.substr(prefix.size());
    if (code.size() == 4) {
        outType = 0;
        for (char c : code) {
            if (!std::isalnum(static_cast<unsigned char>(c))) return false;
            // The first character ends up in the highest byte: "TEXT" gives 0x54455854, the value
            // of 'TEXT'.
            outType = (outType << 8) | static_cast<UInt8>(c);
        }
        return true;
    }
    if (code.size() == 9 && code[0] == 'x') {
        char* end = nullptr;
        unsigned long v = std::strtoul(code.c_str() + 1, &end, 16);
        // The conversion stops at the first character that is not a hex digit, so a stop before
        // the end means that the name is not one of ours.
        if (end != code.c_str() + 9) return false;
        outType = static_cast<OSType>(v);
        return true;
    }
    return false;
}

// What Fetch may read under our MIME names when the mark is not this process's. Other types are
// then treated as absent.
Boolean FlavorAcceptedFromOutside(OSType inType) { return inType == 'TEXT' || inType == 'PICT'; }

// --- installing ------------------------------------------------------------------------------

void InstallQtFileDialogs()
{
    QyEnsureGuiApplication();
    // Static, because the slot is given the object's address and uses it long after this function
    // has returned.
    static QtFileDialogs sFileDialogs;
    FileDialogService::Install(&sFileDialogs);
}

void InstallQtClipboard()
{
    QyEnsureGuiApplication();
    // Calling this again registers the same object, so tests can put the Qt clipboard back after
    // installing another.
    if (sClipboard == nullptr) sClipboard = new QtClipboard;
    ClipboardService::Install(sClipboard);
}

void InstallQtDragTracker()
{
    QyEnsureGuiApplication();
    if (sDragTracker == nullptr) {
        sDragTracker = new QtDragTracker;
        // Done together with the creation, so repeated installs do not add the filter again. It
        // needs the application object, which the first line of this function makes sure of.
        QCoreApplication::instance()->installEventFilter(sDragTracker);
    }
    DragTrackerService::Install(sDragTracker);
}

void InstallQtMenuTracker()
{
    // Needs no application object yet; TrackPopUp makes sure of one when a menu is shown.
    static QtMenuTracker sMenuTracker;
    MenuTrackerService::Install(&sMenuTracker);
}

// Makes the program a Qt program in one call. Programs and tests that need only some of the
// services can call the single install functions instead.
void InstallQtServices()
{
    InstallQtEventPump();
    InstallQtClipboard();
    InstallQtDragTracker();
    static QtURLOpener sURLOpener;
    static QtCursorDisplay sCursorDisplay;
    static QtPrintDialogs sPrintDialogs;
    InstallQtFileDialogs();
    URLOpenService::Install(&sURLOpener);
    CursorDisplayService::Install(&sCursorDisplay);
    InstallQtMenuTracker();
    PrintDialogService::Install(&sPrintDialogs);
    QyRefreshScreenDevices();
}

// --- test aids -------------------------------------------------------------------------------

QtCursorLook QtCursorLookFor(ResIDT inCursorID)
{
    // Asks for the cursor through QtCursorForID, as ShowCursor does for a cursor that is not
    // animated, so a test sees what the person would see.
    QyEnsureGuiApplication();
    const QCursor cursor = QtCursorForID(inCursorID);
    QtCursorLook look;
    look.shape = static_cast<SInt32>(cursor.shape());
    // Qt reports this shape for a cursor made from a pixmap, so it tells an image of the program
    // from a standard shape.
    look.ownImage = cursor.shape() == Qt::BitmapCursor;
    if (look.ownImage) {
        const QImage image = cursor.pixmap().toImage();
        look.width = static_cast<SInt16>(image.width());
        look.height = static_cast<SInt16>(image.height());
        look.hotH = static_cast<SInt16>(cursor.hotSpot().x());
        look.hotV = static_cast<SInt16>(cursor.hotSpot().y());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Clear pixels are in neither count. For an image of ours, darkPixels is thus the
                // number of X characters in its rows and lightPixels the number of o.
                if (c.alpha() == 0) continue;
                if (c.lightness() < 128) ++look.darkPixels;
                else ++look.lightPixels;
            }
    }
    return look;
}

// Lets tests name a shape without including Qt. An unknown name gives -1, which is not the number
// of a Qt shape; the name must not be null.
SInt32 QtCursorShapeNumber(const char* inName)
{
    const std::string name(inName);
    if (name == "arrow") return Qt::ArrowCursor;
    if (name == "cross") return Qt::CrossCursor;
    if (name == "splitH") return Qt::SplitHCursor;
    if (name == "splitV") return Qt::SplitVCursor;
    if (name == "ibeam") return Qt::IBeamCursor;
    return -1;
}

// Replaces the whole clipboard with one flavour, as another program would. An empty mark leaves
// the origin out, a foreign one plays a second copy of our program, and the mark of this process
// would make Fetch treat the data as our own.
void QtClipboardPutAsOtherProcess(OSType inType, const std::string& inData, const std::string& inOriginMark)
{
    QyEnsureGuiApplication();
    auto* data = new QMimeData;
    data->setData(QString::fromStdString(MimeTypeForFlavor(inType)), QByteArray(inData.data(), static_cast<qsizetype>(inData.size())));
    if (!inOriginMark.empty()) data->setData(kOriginMime, QByteArray::fromStdString(inOriginMark));
    if (inType == 'TEXT') data->setText(QString::fromStdString(ToOutsideText(inData)));
    QGuiApplication::clipboard()->setMimeData(data);
}

std::string QtClipboardPlainTextUTF8()
{
    QyEnsureGuiApplication();
    // The text as other programs get it, in UTF-8 and, for what Put wrote, with LF line ends.
    return QGuiApplication::clipboard()->text().toStdString();
}

// Without an image the sizes are left alone, and either pointer may be null. An image that cannot
// be turned into a QImage gives sizes of zero and false.
Boolean QtClipboardHasImage(SInt32* outWidth, SInt32* outHeight)
{
    QyEnsureGuiApplication();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasImage()) return false;
    QImage image = qvariant_cast<QImage>(data->imageData());
    if (outWidth) *outWidth = image.width();
    if (outHeight) *outHeight = image.height();
    return !image.isNull();
}
