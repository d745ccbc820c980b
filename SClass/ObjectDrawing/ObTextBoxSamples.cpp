// Text boxes: rewriting the sample references of the commands in their text.
#include "SClass/ObjectDrawing/ObTextBox.h"

#include "Platform/Toolbox/MacMemory.h"

// A null text counts as empty: Assign then gets "" with length 0, whatever length says.
bool IObTextTranslation::RewriteSamples(ObTextBox&, const char* text, SInt32 length, SampleRewrite,
                                        FWorkspace*, SampleIDTArray*, SampleIDTArray*, SString& out)
{
    // Headless a text has no commands: it stays as it is.
    out.Assign(text != nullptr ? text : "", text != nullptr ? length : 0);
    return true;
}

// Unlike the other methods here it has no check for empty text: an empty source still goes to the
// service. The service's answer is ignored.
bool ObTextBox::ReplaceSample()
{
    const SString source = GetText();
    SString out;
    ObTextTranslationService::Get().RewriteSamples(*this, source.Data(), source.Length(),
                                                   IObTextTranslation::kReplaceSample, nullptr, nullptr,
                                                   nullptr, out);
    // out becomes the box's text whole; with length 0 SetText leaves the box without a handle.
    SetText(out.Data(), out.Length());
    // The box stays in its container.
    return false;
}

bool ObTextBox::RecordBatchSampleID()
{
    // An empty box counts as fully recorded. Leaving here also keeps EditingWorkspace, which fails
    // its check outside a layout editor, from being asked for nothing.
    if (fText == nullptr || GetHandleSize(fText) == 0) return true;
    FWorkspace* workspace = EditingWorkspace();
    const SString source = GetText();
    SString out;
    const bool all = ObTextTranslationService::Get().RewriteSamples(
        *this, source.Data(), source.Length(), IObTextTranslation::kRecordBatchSample, workspace, nullptr,
        nullptr, out);
    // The text is stored even when some command was not rewritten; the caller learns of that from
    // the answer alone.
    SetText(out.Data(), out.Length());
    return all;
}

void ObTextBox::RemapSampleIDs(SampleIDTArray& oldIDs, SampleIDTArray& newIDs)
{
    // Without text there is nothing to remap, so neither the service nor SetText is called.
    if (fText == nullptr || GetHandleSize(fText) == 0) return;
    const SString source = GetText();
    SString out;
    ObTextTranslationService::Get().RewriteSamples(*this, source.Data(), source.Length(),
                                                   IObTextTranslation::kRemapSamples, nullptr, &oldIDs,
                                                   &newIDs, out);
    SetText(out.Data(), out.Length());
}

void ObTextBox::AddReferencedSamples(SampleIDTArray& ids)
{
    if (fText == nullptr || GetHandleSize(fText) == 0) return;
    const SString source = GetText();
    ObTextTranslationService::Get().AddReferencedSamples(*this, source.Data(), source.Length(), ids);
}
