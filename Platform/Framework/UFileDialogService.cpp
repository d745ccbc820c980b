#include "Platform/Framework/UFileDialogService.h"

namespace {

// Without a screen nobody can choose a file: the dialog is cancelled.
class HeadlessFileDialog : public IFileDialogService {
public:
    bool AskSaveFile(const std::string&, FSSpec&) override { return false; }
};

}  // namespace

template <>
IFileDialogService& ServiceSlot<IFileDialogService>::Default()
{
    static HeadlessFileDialog sDefault;
    return sDefault;
}
