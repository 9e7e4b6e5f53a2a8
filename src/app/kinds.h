#pragma once

#include "auth/login_window.h"
#include "elective/elective_window.h"
#include "elective/stream_dialogs.h"
#include "elective/stream_window.h"
#include "load/add_group_dialog.h"
#include "load/carry_forward_dialog.h"
#include "load/distribution_window.h"
#include "load/examiners_dialog.h"
#include "load/stream_group_dialogs.h"
#include "overview/overview_window.h"
#include "ui/window_kind.h"

namespace mivo::app {

// Every window and dialog of the program, each described by its kind beside
// its screen model (ui/window_kind.h). The work windows are registered with
// their buttons (the main window shows the buttons in this order) and every
// view with the Qt layer from this list: a new window or dialog is its
// folder and one line here.
using Kinds = ui::KindList<auth::LoginWindowKind, load::DistributionWindowKind, elective::ElectiveWindowKind,
                           overview::OverviewWindowKind, load::ExaminersKind, load::CopyToGroupsKind,
                           load::AddGroupsToStreamKind, load::ChangeStreamLecturesKind, elective::StreamWindowKind,
                           elective::AddStreamKind, elective::EditStreamKind, load::CarryForwardKind>;

} // namespace mivo::app
