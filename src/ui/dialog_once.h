#pragma once

#include "ui/dialogs.h"

#include <memory>

namespace mivo::ui {

// A dialog's single use: created, its global reference set while it runs
// modally, then the reference emptied and the dialog destroyed, also when
// the run ends by an error.
template <typename Dialog> void runDialogOnce(Dialogs& dialogs, Dialog*& reference)
{
    auto dialog = std::make_unique<Dialog>(dialogs);
    reference = dialog.get();
    struct ClearReference {
        Dialog*& ref;
        ~ClearReference() { ref = nullptr; }
    } clear {reference};
    dialogs.runModal(*dialog);
}

} // namespace mivo::ui
