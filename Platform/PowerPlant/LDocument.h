#pragma once
// The framework's document: a commander that owns windows, knows whether it
// holds unsaved changes and which file it stands for, and answers whether
// the program may quit while it is open. Every document is listed from
// construction to destruction, so the application can find one by its file.
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/Toolbox/Files.h"

#include <vector>

// Save options of a quit or close ('ask ' asks, 'yes ' saves, 'no  ' discards).
constexpr SInt32 kSaveOptionAsk = 'ask ';
constexpr SInt32 kSaveOptionYes = 'yes ';
constexpr SInt32 kSaveOptionNo = 'no  ';

class LDocument : public LCommander {
public:
    explicit LDocument(LCommander* inSuper);
    ~LDocument() override;
    LDocument(const LDocument&) = delete;
    LDocument& operator=(const LDocument&) = delete;

    // Asked when the program quits; false keeps it running.
    virtual Boolean AttemptQuitSelf(SInt32 /*inSaveOption*/) { return true; }
    Boolean AttemptQuit(SInt32 inSaveOption) override;

    // Asks whether the document may go (AttemptQuitSelf with 'ask ') and
    // closes it when so; false when it stays.
    virtual Boolean AttemptClose(Boolean inRecordIt);
    // Closes without asking: the document is destroyed.
    virtual void Close();

    // Saving: into the document's own file; into a file the person chooses
    // (false when cancelled or failed); back to the file's contents.
    virtual void DoSave() {}
    virtual Boolean AskSaveAs(FSSpec& /*outFSSpec*/, Boolean /*inRecordIt*/) { return false; }
    virtual void DoRevert() {}

    virtual Boolean IsModified() { return mIsModified; }
    virtual void SetModified(Boolean inModified) { mIsModified = inModified; }
    // The document has a file of its own.
    Boolean IsSpecified() const { return mIsSpecified; }
    void SetSpecified(Boolean inSpecified) { mIsSpecified = inSpecified; }
    // The name shown for the document (empty by default).
    virtual StringPtr GetDescriptor(Str255 outDescriptor) const;
    // Whether the document stands for that file.
    virtual Boolean UsesFileSpec(const FSSpec& /*inFileSpec*/) const { return false; }

    // The open documents, oldest first; the one using the file, else null.
    static const std::vector<LDocument*>& GetDocumentList();
    static LDocument* FindByFileSpec(const FSSpec& inFileSpec);

protected:
    Boolean mIsModified = false;
    Boolean mIsSpecified = false;
};
