#include "headcam.h"

namespace povcam {

// The head camera's activation and placement are not built yet. `cameraActive`
// is set only by the state machine, so while it does nothing the camera stays
// off and the placement routines below are never reached.
void headCameraStateMachine(Plugin& plugin) { static_cast<void>(plugin); }

void headCameraBeforeUpdate(Plugin& plugin, HostAddr camera) {
    static_cast<void>(plugin);
    static_cast<void>(camera);
}

void placeEye(Plugin& plugin, bool withLens) {
    static_cast<void>(plugin);
    static_cast<void>(withLens);
}

bool prepareAimWhileOn(Plugin& plugin, HostAddr character) {
    static_cast<void>(plugin);
    static_cast<void>(character);
    return false;
}

bool specialTest(Plugin& plugin, HostAddr character) {
    static_cast<void>(plugin);
    static_cast<void>(character);
    return true;
}

void prepareHeadCameraConstants(Plugin& plugin) {
    constexpr float kQuarterPi = 0.785398163f;
    plugin.headCamera.twistPlus = rotationAboutX(kQuarterPi);
    plugin.headCamera.twistMinus = rotationAboutX(-kQuarterPi);
}

}  // namespace povcam
