// An own model's export as durhost calls it: through a trampoline that
// notes each call for the crash guard, so that a model that crashes or
// exits is named together with the inputs it was given. durhost's own
// plug-ins are called directly.
#ifndef HOST_PLUGINS_GUARDED_EXPORT_H
#define HOST_PLUGINS_GUARDED_EXPORT_H

#include "frame/plugin_api.h"
#include "plugins/catalogue.h"

namespace dur::host {

// `bound` wrapped for the guard; `bound` itself once every trampoline is
// taken (its calls then go unrecorded, though still guarded).
dur_export_fn guarded_export(dur_export_fn bound, const ExportInfo& info);

}  // namespace dur::host

#endif
