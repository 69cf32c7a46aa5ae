#include "headcam.h"

#include <cmath>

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

void prepareAimWhileOn(Plugin& plugin, HostAddr character) {
    static_cast<void>(plugin);
    static_cast<void>(character);
}

Quat rotationAboutX(float radians) {
    const float half = radians * 0.5f;
    return Quat{std::sin(half), 0.0f, 0.0f, std::cos(half)};
}

void prepareHeadCameraConstants(HeadCameraState& state) {
    constexpr float kQuarterPi = 0.785398163f;
    state.twistPlus = rotationAboutX(kQuarterPi);
    state.twistMinus = rotationAboutX(-kQuarterPi);
}

}  // namespace povcam
