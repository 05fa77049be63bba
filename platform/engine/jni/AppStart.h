#pragma once

namespace engine {

/// The start-up hook, defined by the app: writes one debug line with tag "main" to the
/// engine log and creates the application (an engine::Application). The host glue calls
/// it once, before it asks the application for the GL context attributes.
void onAppStart();

}  // namespace engine
