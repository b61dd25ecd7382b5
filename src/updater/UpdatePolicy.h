#pragma once

class ProductUpdateStatus;

namespace upd {
class Updater;
}

// The application's fixed update policy: nothing is downloaded or installed without the user, and checks
// run once a day.
namespace UpdatePolicy {

// Forces automatic installation and downloads off, sets the daily interval, starts `updater` and connects
// `status` to it. Throws the updater's start error; the settings made before it stay.
void start(upd::Updater& updater, ProductUpdateStatus& status);

} // namespace UpdatePolicy
