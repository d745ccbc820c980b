#include "Source/Analysis/QYML/QYMLSingleSample.h"

#include "Platform/Framework/LListener.h"
#include "Source/Data/Gates/UReferentialQYML.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"

#include <memory>

namespace {

constexpr UInt32 kSingleSamplePriority = 1800;

// Translations nest when keyword values hold QYML that names other keyword
// values. Such values come from data files and may name others many times
// over, so one outermost translation may start at most this many nested ones;
// beyond them a translation answers incomplete.
constexpr SInt32 kMaxNestedTranslations = 1000;

struct Nesting {
    SInt32 depth = 0;
    SInt32 nested = 0;  // nested translations under the outermost one
};

Nesting& CurrentNesting()
{
    static Nesting nesting;
    return nesting;
}

class StNestedTranslation {
public:
    StNestedTranslation()
    {
        Nesting& n = CurrentNesting();
        if (n.depth == 0)
            n.nested = 0;
        else
            ++n.nested;
        ++n.depth;
    }
    ~StNestedTranslation() { --CurrentNesting().depth; }
    StNestedTranslation(const StNestedTranslation&) = delete;
    StNestedTranslation& operator=(const StNestedTranslation&) = delete;

    bool Allowed() const { return CurrentNesting().nested <= kMaxNestedTranslations; }
};

// A translator bound to one sample. Once it is left with queued tasks it
// belongs to itself; should its sample go first, it stops, so that no task
// reaches the sample afterwards.
class SingleSampleTranslator : public QYML, public LListener {
public:
    explicit SingleSampleTranslator(FSample* sample) { SetUniversalSample(sample); }

    void LeaveToItself(FSample* sample)
    {
        if (sample != nullptr) sample->AddListener(this);
    }

    void ListenToMessage(MessageT message, void*) override
    {
        if (message != msg_BroadcasterDied) return;
        StopListening();
        Delete();
    }
};

}  // namespace

bool QYMLSingleSample::Evaluate(SString& text, SString& result, bool computeNow)
{
    return Translate(text, nullptr, result, computeNow);
}

bool QYMLSingleSample::Evaluate(SString& text, SString& path, SString& result, bool computeNow)
{
    return Translate(text, &path, result, computeNow);
}

bool QYMLSingleSample::Translate(SString& text, const SString* path, SString& result, bool computeNow)
{
    result.Clear();
    StNestedTranslation nesting;
    if (!nesting.Allowed()) return false;
    auto translator = std::make_unique<SingleSampleTranslator>(fSample);
    char* broken = nullptr;
    LArray* pieces = nullptr;
    translator->BreakText(text.Data(), text.Length(), broken, pieces);
    if (path != nullptr) {
        SString universal(*path);
        translator->SetUniversalPath(universal);
    }
    translator->ParseText(computeNow ? kQYMLComputeNow : kQYMLSelfDeleting, kSingleSamplePriority, nullptr);

    char* translated = nullptr;
    SInt32 length = 0;
    const bool complete = translator->GetParsedText(translated, length) == QYML::kParsedComplete;
    if (complete && translated != nullptr) result.Assign(translated, length);

    // With tasks queued it deletes itself after the last of them.
    if (translator->TaskCount() > 0) translator.release()->LeaveToItself(fSample);
    return complete;
}

namespace {

// Referential gates' vertices, translated for their sample.
class SingleSampleReferentialQYML final : public IReferentialQYML {
public:
    bool Evaluate(FSample* sample, SString& text, SString& result, bool computeNow) override
    {
        QYMLSingleSample qyml(sample);
        return qyml.Evaluate(text, result, computeNow);
    }
};

}  // namespace

IReferentialQYML& SingleSampleQYML()
{
    static SingleSampleReferentialQYML sQYML;
    return sQYML;
}
