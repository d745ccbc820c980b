// The QYML language (command starts, breaking, splitting and building of
// commands) and the translator (parse modes, tasks for statistics not yet
// known, output, final assembly, stop and release). How one command piece
// is evaluated lives in QYMLCommands.cpp.
#include "Source/Analysis/QYML/QYML.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Parser/Parser.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

const char* const QYMLTextString = "Text";
const char* const QYMLKeyString = "Keyword";
const char* const QYMLStatString = "Statistic";
const char* const QYMLPropertyString = "Property";
// Indexed by QYMLPieceType in ConstructCommand, so the order must follow that enumeration.
const char* const QYMLNames[4] = {"Text", "Keyword", "Statistic", "Property"};
const char* const kQYMLGuessValue = "-1.234e-03";

namespace {

// A failed internal check that the person may continue past: the report
// is made, and the work goes on.
void ReportAndGoOn(const char* expression, SInt32 line)
{
    // Only the assertion's own exception is swallowed; any other error goes on to the caller.
    try {
        AssertionFailed(expression, __FILE__, line);
    } catch (const LException& e) {
        if (e.GetErrorCode() != kAssertionFailedException)
            throw;
    }
}

// The body of a command piece: what follows its first blank.
SString CommandBody(const SString& command)
{
    // "Statistic /A:Mean" gives "/A:Mean"; a command without a blank gives an empty body.
    SInt32 blank = command.Find(' ');
    if (blank < 0)
        return SString();
    return SString(command.Data() + blank + 1, command.Length() - blank - 1);
}

// Index of the first ':' at or after from that is not part of "::"; -1 none.
SInt32 FindSingleColon(const SString& text, SInt32 from)
{
    // Pairs are taken from the left. In "a::b:c" the pair at 1 is skipped and 4 returned; in ":::"
    // the third colon counts as single.
    const char* s = text.Data();
    const SInt32 n = text.Length();
    for (SInt32 i = from; i < n; ++i) {
        if (s[i] != ':')
            continue;
        if (i + 1 < n && s[i + 1] == ':') {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

SString Trimmed(const char* text, SInt32 n)
{
    SString s(text, n);
    s.Trim();
    return s;
}

// One target or statistic-name field: trimmed, "::" standing for ":".
SString ColonField(const SString& body, SInt32 from, SInt32 to)
{
    SString s = Trimmed(body.Data() + from, to - from);
    s.Replace("::", ":");
    return s;
}

// Splits body into the target (up to the first single colon) and the
// rest behind that colon (empty when there is none).
void SplitTarget(const SString& body, SString& target, SString& rest)
{
    // The rest keeps its doubled colons, because GetStatCommandPieces looks for a single colon in
    // it again and would split at the wrong place if they were reduced here. "A::B:Mean:FL1" gives
    // target "A:B" and rest "Mean:FL1".
    SInt32 colon = FindSingleColon(body, 0);
    if (colon < 0) {
        target = ColonField(body, 0, body.Length());
        rest.Clear();
        return;
    }
    target = ColonField(body, 0, colon);
    rest.Assign(body.Data() + colon + 1, body.Length() - colon - 1);
}

// Target "sample/path" into its two parts.
void SplitNormalisedTarget(const SString& target, SString& sampleText, SString& nodePath)
{
    // Only the first slash divides. "/Lymph/CD4" gives an empty sample and the path "Lymph/CD4",
    // without its leading slash.
    SInt32 slash = target.Find('/');
    if (slash < 0) {
        sampleText = target;
        nodePath.Clear();
        return;
    }
    sampleText.Assign(target.Data(), slash);
    nodePath.Assign(target.Data() + slash + 1, target.Length() - slash - 1);
}

// Escapes c by doubling it. Running it twice over the same text would double the doubles, so each
// stretch of a command must pass through once per character.
void DoubleEvery(SString& text, char c)
{
    const char one[2] = {c, 0};
    const char two[3] = {c, c, 0};
    text.Replace(one, two);
}

// Empty, or only blanks, tabs and carriage returns.
bool IsBlankParameter(const SString& text)
{
    for (SInt32 i = 0; i < text.Length(); ++i) {
        char c = text.Data()[i];
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    return true;
}

// "<" + word + blank, then "*" and the identity as the builders write them.
void BeginCommand(SString& out, const char* word, const SampleIDT* identity, bool batch,
                  bool checkBatch)
{
    // A batch command without an identity is reported but still built, with "*" alone in the
    // sample's place.
    if (checkBatch && batch && !identity)
        ReportAndGoOn("sampleID", __LINE__);
    out.Assign("<");
    out.Append(word);
    out.Append(' ');
    if (batch)
        out.Append('*');
    if (identity) {
        SString id;
        out.Append(identity->ConvertToString(id));
    }
}

void AppendPath(SString& out, const SString& path)
{
    // The doubling covers all of out, not just the path. The colon that separates the next field
    // must therefore be appended after this call, or it would be doubled and no longer separate
    // anything.
    if (!path.StartsWith('/'))
        out.Append('/');
    out.Append(path);
    DoubleEvery(out, ':');
}

void EndCommand(SString& out)
{
    // Must be the last step of a builder: it doubles each ">" written so far and then adds the
    // single one that closes the command.
    DoubleEvery(out, '>');
    out.Append('>');
}

// The first letter is enough, as the three command words begin differently. Case does not matter,
// and any other letter means plain text.
QYMLPieceType TypeFromLetter(char c)
{
    switch (SString::ToUpper(c)) {
        case 'K': return kQYMLKeywordPiece;
        case 'S': return kQYMLStatisticPiece;
        case 'P': return kQYMLPropertyPiece;
        default: return kQYMLTextPiece;
    }
}

}  // namespace

// ---- life -------------------------------------------------------------------------------

QYML::QYML(bool) {}

QYML::~QYML()
{
    ReleaseMemory();
    fStopped = 0;
    fReleased = 1;
}

// Each pointer is cleared after it is freed, so repeated calls do no harm. The state goes back to
// kParsedInvalid, which ParseText expects to find; BreakText takes back fReleased when it starts
// on a new text.
void QYML::ReleaseMemory()
{
    if (fBrokenText) {
        DisposePtr(fBrokenText);
        fBrokenText = nullptr;
    }
    if (fOutput) {
        DisposePtr(fOutput);
        fOutput = nullptr;
    }
    fOutputLength = 0;
    fOutputCapacity = 0;
    delete fPieces;
    fPieces = nullptr;
    fParsedTextFlag = kParsedInvalid;
    fAssembled = 0;
    fReleased = 1;
}

// ---- the language -----------------------------------------------------------------------

bool QYML::ValidQYMLCommandStart(const char* text, SInt32 length, SInt32& end)
{
    // True when text opens a command that is also closed within length. Then end is the index just
    // past the closing ">"; on false it is left untouched.
    if (!text || length < 5 || text[0] != '<')
        return false;
    SInt32 blank = 1;
    while (blank < length && text[blank] != ' ')
        ++blank;
    // At least two characters must follow the blank, a body and the closer. "<S x>" just passes,
    // with its blank at 2 and a length of 5.
    if (blank > length - 3)
        return false;
    const SInt32 n = blank - 1;
    if (n == 0)
        return false;
    bool matches = false;
    for (const char* word : {QYMLStatString, QYMLKeyString, QYMLPropertyString}) {
        // Comparing only the shorter length allows abbreviations: "S", "stat" and "Statistic" all
        // match. A longer word that begins with the full name matches too.
        SInt32 limit = std::min<SInt32>(n, static_cast<SInt32>(std::strlen(word)));
        if (SString::CaselessAsciiCompare(text + 1, word, limit, limit) == 0) {
            matches = true;
            break;
        }
    }
    if (!matches)
        return false;
    for (SInt32 i = 2; i < length; ++i) {
        if (text[i] != '>')
            continue;
        // A doubled ">" is an escaped character and not the end. In "<S a>>b>" the pair at 4 and 5
        // is skipped, the one at 7 closes, and end becomes 8.
        if (i + 1 < length && text[i + 1] == '>') {
            ++i;
            continue;
        }
        end = i + 1;
        return true;
    }
    return false;
}

SInt32 QYML::BreakText(const char* text, SInt32 length, char*& brokenText, LArray*& pieces)
{
    if (fTasks > 0) {
        // Results of the old text must not land in the new one.
        if (gTaskManager)
            gTaskManager->SchedulerDied(this);
        fTasks = 0;
    }
    ReleaseMemory();
    fReleased = 0;
    // A stopped object returns 0 and leaves brokenText and pieces as the caller passed them. An
    // empty text also returns 0, but does set both.
    if (fStopped)
        return 0;

    // length is only an upper limit, as a NUL ends the text earlier. A null text counts as empty.
    SInt32 size = 0;
    if (text)
        while (size < length && text[size] != 0)
            ++size;

    StEventInterceptor restrict(kQYEventsRestricted);
    SAnimationCursor cursor(0, 0, 0, kQYMLTaskType);
    const bool tick = size > 1000;
    // One tick for about each hundredth of the text: 5000 characters give a step of 50.
    const SInt32 tickStep = static_cast<SInt32>(size * 0.01);

    std::string broken;
    broken.reserve(static_cast<size_t>(size));
    std::vector<QYMLPieceInfo> found;
    SInt32 pieceStart = 0;
    SInt32 pieceLength = 0;
    QYMLPieceType pieceType = kQYMLTextPiece;
    SInt32 lastTick = -1;

    // Closes the open piece. Setting pieceLength to 0 is what tells the loop that no piece is open
    // and the next character starts one.
    auto record = [&]() {
        QYMLPieceInfo piece;
        piece.start = pieceStart;
        piece.length = pieceLength;
        piece.type = pieceType;
        piece.sample = fUniversalSample;
        found.push_back(piece);
        pieceLength = 0;
    };

    SInt32 pos = 0;
    while (pos < size) {
        if (tick) {
            SInt32 copied = static_cast<SInt32>(broken.size());
            // Some passes move pos or close a piece without copying a character; lastTick prevents
            // a second tick for the same count.
            if (copied != lastTick && (tickStep == 0 || copied % tickStep == 0)) {
                lastTick = copied;
                cursor.DoTick(static_cast<float>(copied) / size);
                // The stop flag is looked at again after the tick, since it may have been set
                // meanwhile. Nothing has been handed to the members yet, so leaving here loses
                // only local data.
                if (fStopped)
                    return 0;
            }
        }
        SInt32 end = 0;
        const char c = text[pos];
        // The loop has three cases: no piece open, inside text, inside a command. For "a<S x>>y>b"
        // the broken text is "aS x>yb", with pieces of start and length 0,1 (text), 1,5
        // (statistic) and 6,1 (text).
        if (pieceLength == 0) {
            pieceStart = static_cast<SInt32>(broken.size());
            if (ValidQYMLCommandStart(text + pos, size - pos, end)) {
                pieceType = TypeFromLetter(text[pos + 1]);
                ++pos;  // the "<" is dropped
            } else {
                pieceType = kQYMLTextPiece;
            }
            broken.push_back(text[pos++]);
            pieceLength = 1;
        } else if (pieceType == kQYMLTextPiece) {
            // The command start is not consumed here. The text piece is closed, and the next pass
            // meets the same "<" with no piece open and starts the command.
            if (ValidQYMLCommandStart(text + pos, size - pos, end)) {
                record();
            } else {
                broken.push_back(c);
                ++pos;
                ++pieceLength;
            }
        } else if (c == '>') {
            // An escaped pair becomes one character, so a piece's length counts characters of the
            // broken text, not of the source. GetDisplayValue doubles it again.
            if (pos + 1 < size && text[pos + 1] == '>') {
                broken.push_back('>');
                pos += 2;
                ++pieceLength;
            } else {
                record();
                ++pos;
            }
        } else {
            broken.push_back(c);
            ++pos;
            ++pieceLength;
        }
    }
    // Only a text piece can still be open here, since a command is not begun unless its closer was
    // found.
    if (pieceLength > 0)
        record();

    // The array stays in a unique_ptr until the text block has been allocated, so a failed NewPtr
    // does not leak it.
    auto array = std::make_unique<LArray>(static_cast<UInt32>(sizeof(QYMLPieceInfo)));
    for (const QYMLPieceInfo& piece : found)
        array->AddItem(&piece, sizeof(QYMLPieceInfo));
    char* block = NewPtr(static_cast<Size>(broken.size()) + 1);
    ThrowIfMemFail_(block);
    std::memcpy(block, broken.data(), broken.size());
    block[broken.size()] = 0;

    fBrokenText = block;
    fPieces = array.release();
    // The caller gets pointers to memory this object still owns; the next BreakText or
    // ReleaseMemory frees it.
    brokenText = fBrokenText;
    pieces = fPieces;
    return static_cast<SInt32>(broken.size());
}

SString QYML::GetTextPiece(QYMLPieceInfo& piece)
{
    return GetTextPiece(piece, fBrokenText);
}

SString QYML::GetTextPiece(QYMLPieceInfo& piece, const char* brokenText)
{
    if (!brokenText) {
        ReportAndGoOn("inText", __LINE__);
        return SString();
    }
    return SString(brokenText + piece.start, piece.length);
}

// The return value tells whether the piece is a command, not whether text was filled: a text piece
// fills text and returns false. A number out of range returns false with text empty. The piece "S
// x>y" is shown as "<S x>>y>".
bool QYML::GetDisplayValue(SInt32 pieceNumber, SString& text)
{
    text.Clear();
    QYMLPieceInfo piece;
    if (!FetchPiece(pieceNumber, piece))
        return false;
    SString characters = GetTextPiece(piece);
    if (piece.type == kQYMLTextPiece) {
        text = characters;
        return false;
    }
    DoubleEvery(characters, '>');
    text.Assign("<");
    text.Append(characters);
    text.Append('>');
    return true;
}

// Here the first colon divides even when another follows it, as keywords are written without
// doubling. "Keyword :A:B" gives an empty sample and the keyword "A:B".
void QYML::GetKeyCommandPieces(const SString& command, SString& sampleText, SString& keyword)
{
    SString body = CommandBody(command);
    SInt32 colon = body.Find(':');
    if (colon < 0) {
        sampleText.Clear();
        keyword = Trimmed(body.Data(), body.Length());
        return;
    }
    sampleText = Trimmed(body.Data(), colon);
    keyword = Trimmed(body.Data() + colon + 1, body.Length() - colon - 1);
}

// Takes target, statistic and parameter in turn. "Statistic Lymph:Mean:FL1" gives "/Lymph", "Mean"
// and "FL1"; further colons stay in the parameter as they are.
void QYML::GetStatCommandPieces(const SString& command, SString& target, SString& statistic,
                                SString& parameter, bool useUniversal, SString universalTarget)
{
    SString body = CommandBody(command);
    SString rest;
    SplitTarget(body, target, rest);
    SInt32 colon = FindSingleColon(rest, 0);
    if (colon < 0) {
        statistic = ColonField(rest, 0, rest.Length());
        parameter.Clear();
    } else {
        statistic = ColonField(rest, 0, colon);
        parameter = Trimmed(rest.Data() + colon + 1, rest.Length() - colon - 1);
    }
    // The universal target replaces the command's own, and goes through FixPath just the same.
    if (useUniversal)
        target = universalTarget;
    FixPath(target);
}

void QYML::GetPropCommandPieces(const SString& command, SString& target, SString& property,
                                bool useUniversal, SString universalTarget)
{
    SString body = CommandBody(command);
    SString rest;
    SplitTarget(body, target, rest);
    property = Trimmed(rest.Data(), rest.Length());
    if (useUniversal)
        target = universalTarget;
    FixPath(target);
}

// Puts a slash before a plain path, so that SplitNormalisedTarget does not take its first name for
// the sample: "Lymph/CD4" would give the sample "Lymph", but "/Lymph/CD4" gives none. Targets that
// start with "*", or with "0." and are longer than three characters, keep their first part as the
// sample text.
void QYML::FixPath(SString& target)
{
    if (target.StartsWith('*') || target.StartsWith('/') ||
        (target.Length() > 3 && target.StartsWith("0.")))
        return;
    target.Insert(0, "/");
}

// Outputs that a type does not have are left untouched: a keyword sets neither parameter nor
// nodePath, a property no parameter. Callers that reuse strings must clear them first. A text
// piece returns false and sets nothing.
bool QYML::GetCommandPieces(QYMLPieceType type, SString& command, SString& parameter,
                            SString& nodePath, SString& sampleText, SString* name,
                            bool useUniversal, SString universalTarget)
{
    SString target, found;
    switch (type) {
        case kQYMLKeywordPiece:
            GetKeyCommandPieces(command, sampleText, found);
            break;
        case kQYMLStatisticPiece:
            GetStatCommandPieces(command, target, found, parameter, useUniversal, universalTarget);
            SplitNormalisedTarget(target, sampleText, nodePath);
            break;
        case kQYMLPropertyPiece:
            GetPropCommandPieces(command, target, found, useUniversal, universalTarget);
            SplitNormalisedTarget(target, sampleText, nodePath);
            break;
        default:
            return false;
    }
    if (name)
        *name = found;
    return true;
}

bool QYML::GetCommandPieces(QYMLPieceInfo& piece, char* brokenText, SString& parameter,
                            SString& nodePath, SString& sampleText, SString* name,
                            bool useUniversal, SString universalTarget)
{
    SString command = GetTextPiece(piece, brokenText);
    return GetCommandPieces(piece.type, command, parameter, nodePath, sampleText, name,
                            useUniversal, universalTarget);
}

// Takes a whole command with its brackets, unlike the overloads above, which expect a broken
// piece.
bool QYML::GetCommandPieces(SString& command, QYMLPieceType& type, SString& name,
                            SString& nodePath, SString& sampleText, bool useUniversal,
                            SString universalTarget)
{
    if (command.Length() < 2 || command.Data()[0] != '<')
        return false;
    QYMLPieceType found = TypeFromLetter(command.Data()[1]);
    if (found == kQYMLTextPiece)
        return false;
    type = found;
    SString text(command);
    // The pairs are reduced before the closer is cut off: "<S x>>y>" becomes "<S x>y>" and then
    // "<S x>y". The "<" may stay, because CommandBody drops everything up to the first blank.
    text.Replace(">>", ">");
    text.SetLength(text.Length() - 1);
    SString parameter;
    GetCommandPieces(type, text, parameter, nodePath, sampleText, &name, useUniversal,
                     universalTarget);
    // This form has no parameter output, so the name carries it, as in "Mean:FL1".
    if (type == kQYMLStatisticPiece && !parameter.IsEmpty()) {
        name.Append(':');
        name.Append(parameter);
    }
    return true;
}

void QYML::ConstructKeyCommand(SString& out, SString& keyword, SampleIDT* identity, bool batch)
{
    BeginCommand(out, QYMLKeyString, identity, batch, true);
    out.Append(':');
    // The keyword's colons are not doubled, which suits GetKeyCommandPieces, where only the first
    // colon divides.
    out.Append(keyword);
    EndCommand(out);
}

void QYML::ConstructStatCommand(SString& out, SString& path, SString& statistic,
                                SString& parameter, SampleIDT* identity, bool batch)
{
    BeginCommand(out, QYMLStatString, identity, batch, true);
    AppendPath(out, path);
    SString name(statistic);
    // Colons in the name are doubled so they are not read as separators; the parameter needs none
    // of this, being the last field. Path "A:B", statistic "Mean" and parameter "FL1" give
    // "<Statistic /A::B:Mean:FL1>".
    DoubleEvery(name, ':');
    out.Append(':');
    out.Append(name);
    if (!IsBlankParameter(parameter)) {
        out.Append(':');
        out.Append(parameter);
    }
    EndCommand(out);
}

// The statistic goes in unchanged, so a caller may pass "Mean:FL1" and have its colon separate the
// parameter.
void QYML::ConstructStatCommand(SString& out, SString& path, SString& statistic,
                                SampleIDT* identity)
{
    BeginCommand(out, QYMLStatString, identity, false, false);
    AppendPath(out, path);
    out.Append(':');
    out.Append(statistic);
    EndCommand(out);
}

void QYML::ConstructPropCommand(SString& out, SString& path, SString& property,
                                SampleIDT* identity, bool batch)
{
    BeginCommand(out, QYMLPropertyString, identity, batch, true);
    AppendPath(out, path);
    SString name(property);
    DoubleEvery(name, ':');
    out.Append(':');
    out.Append(name);
    EndCommand(out);
}

void QYML::ConstructCommand(SString& out, QYMLPieceType type, SampleIDT identity, SString& path,
                            SString& name, bool batch)
{
    // This test also guards the index into QYMLNames below. Text has no command form and is
    // returned as it is.
    if (type == kQYMLTextPiece || type > kQYMLPropertyPiece) {
        out = name;
        return;
    }
    BeginCommand(out, QYMLNames[type], &identity, batch, false);
    if (!path.IsEmpty())
        AppendPath(out, path);
    out.Append(':');
    // Colons in name are kept single, so the joined "statistic:parameter" from GetCommandPieces
    // can be passed back in.
    out.Append(name);
    EndCommand(out);
}

// ---- settings ---------------------------------------------------------------------------

void QYML::SetTextTranslation(SStringTable& table) { fTextTranslation = table; }

void QYML::SetUniversalPath(SString& path)
{
    fUseUniversalPath = 1;
    fUniversalPath = path;
}

// BreakText copies this pointer into each piece it makes, so pieces that already exist keep the
// sample they were given.
void QYML::SetUniversalSample(FSample* sample) { fUniversalSample = sample; }

SInt32 QYML::TaskCount() { return fTasks; }

// ---- pieces -----------------------------------------------------------------------------

SInt32 QYML::PieceCount() const
{
    return fPieces ? static_cast<SInt32>(fPieces->GetCount()) : 0;
}

// Piece numbers start at 1. The caller gets a copy, so a change to it lasts only when it is stored
// again, as OutputPieceResult does.
bool QYML::FetchPiece(SInt32 pieceNumber, QYMLPieceInfo& piece) const
{
    if (pieceNumber < 1 || pieceNumber > PieceCount())
        return false;
    return fPieces->FetchItemAt(pieceNumber, &piece);
}

void QYML::TranslateResult(SString& result) { result.Translate(fTextTranslation); }

void QYML::OutputPieceResult(QYMLPieceInfo& piece, SInt32 pieceNumber, SString& result)
{
    // The piece remembers an offset and not a pointer, because a later append may move the output
    // block. A second result for the same piece is appended as well, and the piece then refers to
    // the newer one.
    piece.outputStart = AppendToOutput(result);
    piece.outputLength = result.Length();
    if (fPieces && pieceNumber >= 1 && pieceNumber <= PieceCount())
        fPieces->SetItemAt(pieceNumber, &piece, sizeof(QYMLPieceInfo));
}

SInt32 QYML::AppendToOutput(SString& text)
{
    const SInt32 n = text.Length();
    if (!fOutput || fOutputLength + n > fOutputCapacity) {
        // Growth at least doubles the block, which keeps repeated appends cheap. A full block of
        // 256 grows to 512 for 10 more characters, and to 1256 for 1000.
        SInt32 capacity = fOutput ? fOutputCapacity + std::max({SInt32(256), n, fOutputCapacity})
                                  : std::max(SInt32(256), n);
        char* block = NewPtr(capacity);
        ThrowIfMemFail_(block);
        if (fOutput) {
            // The old block is freed only after its content has been copied, and a failed
            // allocation leaves it in place.
            std::memcpy(block, fOutput, static_cast<size_t>(fOutputLength));
            DisposePtr(fOutput);
        }
        fOutput = block;
        fOutputCapacity = capacity;
    }
    const SInt32 offset = fOutputLength;
    if (n > 0)
        std::memcpy(fOutput + offset, text.Data(), static_cast<size_t>(n));
    fOutputLength += n;
    return offset;
}

bool QYML::ParseTextToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber)
{
    SString text = GetTextPiece(piece);
    OutputPieceResult(piece, pieceNumber, text);
    return true;
}

bool QYML::GuessStatToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber)
{
    SString guess(kQYMLGuessValue);
    TranslateResult(guess);
    OutputPieceResult(piece, pieceNumber, guess);
    return true;
}

bool QYML::PlacHStatToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber)
{
    // An empty result is still a result: outputStart is set, so JoinPieces adds nothing for this
    // piece, not even its caller's placeholder.
    SString empty;
    OutputPieceResult(piece, pieceNumber, empty);
    return true;
}

// ---- translation ------------------------------------------------------------------------

void QYML::ParseText(QYMLMode mode, UInt32 priority, bool* allResolved)
{
    // Expects freshly broken pieces. Text, keywords and properties are evaluated at once; the mode
    // matters for statistics whose value FindStatToOutput does not have.
    if (fParsedTextFlag != kParsedInvalid)
        ReportAndGoOn("fParsedTextFlag == Invalid", __LINE__);
    if (mode == kQYMLSelfDeleting)
        fSelfDelete = 1;
    fTasks = 0;
    fAssembled = 0;  // a text assembled earlier no longer stands for the pieces
    bool resolved = true;

    StEventInterceptor restrict(kQYEventsRestricted);
    SAnimationCursor cursor(0, 0, 0, kQYMLTaskType);
    const SInt32 n = PieceCount();
    const SInt32 tickStep = static_cast<SInt32>(n * 0.05);

    for (SInt32 i = 1; i <= n; ++i) {
        if (n > 50 && (tickStep == 0 || i % tickStep == 0))
            cursor.DoTick(static_cast<float>(i) / n, 0.05f);
        // A stop leaves at once: allResolved is not set and the state does not change.
        if (fStopped)
            return;
        QYMLPieceInfo piece;
        if (!FetchPiece(i, piece))
            continue;
        switch (piece.type) {
            case kQYMLTextPiece:
                ParseTextToOutput(piece, i);
                break;
            case kQYMLKeywordPiece:
                ParseKeyToOutput(piece, i);
                break;
            case kQYMLPropertyPiece:
                ParsePropToOutput(piece, i);
                break;
            case kQYMLStatisticPiece:
                // A value already known is output here and needs no task, except under
                // kQYMLRefreshAll below.
                if (FindStatToOutput(piece, i))
                    break;
                switch (mode) {
                    case kQYMLQueueTasks:
                    case kQYMLSelfDeleting:
                        // The task's result arrives later through ExecuteTask, so until then the
                        // piece has no output.
                        SubmitTask(i, priority);
                        resolved = false;
                        break;
                    case kQYMLComputeNow:
                        ParseStatToOutput(piece, i);
                        break;
                    case kQYMLGuess:
                        GuessStatToOutput(piece, i);
                        resolved = false;
                        break;
                    case kQYMLPlaceholder:
                        PlacHStatToOutput(piece, i);
                        resolved = false;
                        break;
                    default:
                        break;
                }
                break;
            default:
                continue;
        }
        // This mode submits a task even for a piece whose value was just found. ExecuteTask
        // evaluates only the statistic pieces among them.
        if (mode == kQYMLRefreshAll)
            SubmitTask(i, priority);
    }

    fParsedTextFlag = kParsedParsing;
    // With no task outstanding the text is assembled here; otherwise the last TaskFinished does
    // it. The state is tested again after FinalSort, so one set meanwhile is not overwritten.
    if (fTasks <= 0) {
        FinalSort();
        if (fParsedTextFlag == kParsedParsing)
            fParsedTextFlag = kParsedComplete;
    }
    if (allResolved)
        *allResolved = resolved;
}

// The text belongs to this object and has no closing NUL, so the caller must go by length and not
// dispose of it. Before completion the caller gets null and 0.
UInt8 QYML::GetParsedText(char*& text, SInt32& length)
{
    if (fParsedTextFlag == kParsedComplete) {
        text = fOutput;
        length = fOutputLength;
    } else {
        text = nullptr;
        length = 0;
    }
    return fParsedTextFlag;
}

namespace {

// The results of the pieces in piece order; placeholder for a piece
// without one.
void JoinPieces(LArray& pieces, const char* output, const char* placeholder, std::string& out)
{
    const SInt32 n = static_cast<SInt32>(pieces.GetCount());
    for (SInt32 i = 1; i <= n; ++i) {
        QYMLPieceInfo piece;
        if (!pieces.FetchItemAt(i, &piece))
            continue;
        // A negative start marks a piece without a result, which differs from a result of length
        // 0.
        if (piece.outputStart < 0) {
            if (placeholder)
                out.append(placeholder);
        } else if (output && piece.outputLength > 0) {
            out.append(output + piece.outputStart, static_cast<size_t>(piece.outputLength));
        }
    }
}

}  // namespace

UInt8 QYML::GetCurrentText(char*& text, const char* placeholder)
{
    std::string joined;
    // The caller owns the block and must release it with DisposePtr. It is allocated even when the
    // state is invalid, and then holds just the closing NUL.
    UInt8 state = fParsedTextFlag;
    // Once FinalSort has run, the pieces' offsets no longer fit fOutput, which it replaced with
    // the evaluated text. That is why an assembled text is copied whole and not joined from the
    // pieces.
    if (fStopped || fReleased || !fPieces)
        state = kParsedInvalid;
    else if (fAssembled)
        joined.assign(fOutput ? fOutput : "", static_cast<size_t>(fOutputLength));
    else
        JoinPieces(*fPieces, fOutput, placeholder, joined);
    char* block = NewPtrClear(static_cast<Size>(joined.size()) + 1);
    ThrowIfMemFail_(block);
    std::memcpy(block, joined.data(), joined.size());
    text = block;
    return state;
}

UInt8 QYML::GetCurrentText(Handle& handle, const char* placeholder)
{
    char* text = nullptr;
    UInt8 state = GetCurrentText(text, placeholder);
    // The block ends with a NUL that is not part of the text.
    const Size length = GetPtrSize(text) - 1;
    Handle h = NewHandle(length);
    if (!h) {
        // The text block is released before the throw, as nobody else holds it.
        DisposePtr(text);
        ThrowIfMemFail_(h);
    }
    std::memcpy(*h, text, static_cast<size_t>(length));
    DisposePtr(text);
    handle = h;
    return state;
}

// Turns the separate results into the final text. Tasks append in the order they finish, so if
// piece 3 is done before piece 2 the output holds them swapped; joining by piece number restores
// the order. Formulas are evaluated only then, because one may span several pieces.
void QYML::FinalSort()
{
    if (fTasks != 0)
        ReportAndGoOn("fTasks == 0", __LINE__);
    std::string joined;
    if (fPieces)
        JoinPieces(*fPieces, fOutput, "", joined);
    // The formula language reads the text up to its end mark.
    joined.resize(std::strlen(joined.c_str()));

    SString text(joined.data(), static_cast<SInt32>(joined.size()));
    SString open(kOpenFormula), close(kCloseFormula), evaluated;
    GenericPreferences* prefs = PrefObj(nullptr);
    const SInt32 sigFigs = prefs ? prefs->GetSigFigs() : -1;
    Parser::CompositeEvaluate(text, open, close, sigFigs, evaluated);

    const SInt32 n = evaluated.Length();
    // An empty text still gets a block of one byte, so GetParsedText returns a pointer with length
    // 0 and not null.
    char* block = NewPtr(std::max(n, SInt32(1)));
    ThrowIfMemFail_(block);
    if (n > 0)
        std::memcpy(block, evaluated.Data(), static_cast<size_t>(n));
    if (fOutput)
        DisposePtr(fOutput);
    fOutput = block;
    fOutputLength = n;
    fOutputCapacity = std::max(n, SInt32(1));
    // From here on fOutput is the finished text, and the offsets in the pieces must not be used on
    // it.
    fAssembled = 1;
}

// ---- tasks ------------------------------------------------------------------------------

void QYML::SubmitTask(SInt32 pieceNumber, UInt32 priority)
{
    // Counted before the task is handed over, so TaskFinished finds it included however early it
    // is called.
    ++fTasks;
    TaskInput input;
    // The task carries the piece's number, and the handlers below fetch the piece anew from it.
    input.code = static_cast<UInt32>(pieceNumber);
    input.data = nullptr;
    NewTask(kQYMLTaskType, priority, this, input, kThisScheduler, false);
}

void QYML::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    // With nothing to do, output.result stays as the caller set it.
    if (fStopped || PieceCount() == 0)
        return;
    // TaskFinished assembles, and GetCurrentText joins, only while fReleased is 0.
    fReleased = 0;
    QYMLPieceInfo piece;
    const SInt32 number = static_cast<SInt32>(input.code);
    if (FetchPiece(number, piece) && piece.type == kQYMLStatisticPiece)
        output.result = ParseStatToOutput(piece, number) ? kTaskDone : kTaskFailed;
}

SInt32 QYML::SampleLoaded(TaskInput& input)
{
    // A stopped object answers that no events are needed, since ExecuteTask would return at once
    // anyway.
    if (fStopped)
        return kTaskNeedsNoEvents;
    QYMLPieceInfo piece;
    if (!FetchPiece(static_cast<SInt32>(input.code), piece))
        return kTaskEventsNotLoaded;
    if (piece.type != kQYMLStatisticPiece)
        return kTaskNeedsNoEvents;
    if (!piece.sample)
        return kTaskEventsNotLoaded;
    return piece.sample->DataStatus();
}

void QYML::ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples)
{
    // The list is emptied first, so a stopped object or a piece without a sample names none.
    samples.Clear();
    if (fStopped)
        return;
    QYMLPieceInfo piece;
    if (FetchPiece(static_cast<SInt32>(input.code), piece) &&
        piece.type == kQYMLStatisticPiece && piece.sample)
        samples.InsertItem(SArray::NextNewElement, piece.sample);
}

void QYML::TaskFinished(TaskOutput& output)
{
    if (fTasks > 0)
        --fTasks;
    // Deletion comes before any assembling or broadcasting. The object may be gone after
    // DeleteExec, so no member can be touched behind it, hence the return. With fDeleting set,
    // Delete makes that call itself.
    if ((fStopped || fSelfDelete) && fTasks == 0) {
        if (!fDeleting)
            DeleteExec();
        return;
    }
    // The text is assembled before the message goes out, so a listener can fetch it on
    // msg_QYMLAllDone.
    if (fTasks == 0 && !fReleased) {
        FinalSort();
        if (fParsedTextFlag == kParsedParsing)
            fParsedTextFlag = kParsedComplete;
    }
    // An error message takes the place of the usual one, even for the last task; a listener that
    // waits for the end must handle both.
    if (output.result != kTaskDone) {
        SInt32 result = output.result;
        BroadcastMessage(msg_QYMLTaskError, &result);
    } else {
        BroadcastMessage(fTasks > 0 ? msg_QYMLTaskDone : msg_QYMLAllDone);
    }
}

void QYML::Delete()
{
    // Done first, so listeners hear nothing from the steps below.
    StopBroadcasting();
    // With no tasks, or no manager to report them, no TaskFinished will come to delete the object
    // later.
    if (fTasks <= 0 || !gTaskManager) {
        DeleteExec();
        return;
    }
    // A running task still uses the pieces and the output, so nothing is freed here.
    if (IsExecuting()) {
        // The last TaskFinished deletes the object.
        fStopped = 1;
        return;
    }
    ReleaseMemory();
    fStopped = 1;
    // Whether or not the manager reports the cancelled tasks, the object
    // goes once they are gone, and only once.
    fDeleting = 1;
    // fDeleting must already be set at this call: a cancelled task reported through TaskFinished
    // would otherwise bring fTasks to 0 and delete the object while this method is still using it.
    gTaskManager->ExecutorDied(this, false);
    fTasks = 0;
    DeleteExec();
}
