#include "pose_presets.h"

namespace povcam {

// How these were chosen. Each quaternion is a whole key-frame rotation (bone
// relative to its parent) that the bone is blended towards. They were derived
// by povcam/tools/pose_tables.py from a standing skeleton with the game's bone
// conventions (bones run along their x axis; spine, neck and head with x up and
// y forward; the upper arms hanging forwards and 60 degrees down to the wheel,
// forearms forward), by turning bones about the character's axes:
//   cars (A left, B right): spine 12, upper spine 18, neck 10 degrees about the
//     up axis towards the side looked at (the torso follows the head, 40
//     degrees in all); both collar bones and upper arms a further 10 degrees
//     the same way, so the shoulder line and arms turn with the torso; the
//     upper arm on the looking side also drops 20 degrees about the right axis,
//     that hand leaving the wheel; forearms and hands keep their pose;
//   bikes (C left, D right): both hands stay on the bars: spine 6, upper spine
//     10, neck 8 degrees, collar bones 4 degrees the same way, upper arms 4
//     degrees back against the turn.
// Only the direction of each turn matters to how natural it looks; the sizes
// keep the body well short of the head's own turn, which the camera supplies.
const PoseTables kPosePresets{
    {{
        {0.1045285f, 0.0f, 0.0f, 0.9945219f},                // A: node 2
        {0.1564345f, 0.0f, 0.0f, 0.9876883f},                // node 3
        {0.0871557f, 0.0f, 0.0f, 0.9961947f},                // node 4
        {0.0616284f, 0.7044160f, 0.0616284f, 0.7044160f},    // node 21
        {0.1227878f, 0.6963642f, 0.2418448f, 0.6644630f},    // node 22
        {0.0f, 0.0f, 0.5f, 0.8660254f},                      // node 23
        {0.0f, 0.0f, 0.0f, 1.0f},                            // node 24
        {0.0616284f, -0.7044160f, -0.0616284f, 0.7044160f},  // node 31
        {-0.1172482f, -0.6756902f, 0.0055396f, 0.7277808f},  // node 32
        {0.0f, 0.0f, 0.5f, 0.8660254f},                      // node 33
        {0.0f, 0.0f, 0.0f, 1.0f},                            // node 34
    }},
    {{
        {-0.1045285f, 0.0f, 0.0f, 0.9945219f},               // B: node 2
        {-0.1564345f, 0.0f, 0.0f, 0.9876883f},               // node 3
        {-0.0871557f, 0.0f, 0.0f, 0.9961947f},               // node 4
        {-0.0616284f, 0.7044160f, -0.0616284f, 0.7044160f},  // node 21
        {0.1172482f, 0.6756902f, 0.0055396f, 0.7277808f},    // node 22
        {0.0f, 0.0f, 0.5f, 0.8660254f},                      // node 23
        {0.0f, 0.0f, 0.0f, 1.0f},                            // node 24
        {-0.0616284f, -0.7044160f, 0.0616284f, 0.7044160f},  // node 31
        {-0.1227878f, -0.6963642f, 0.2418448f, 0.6644630f},  // node 32
        {0.0f, 0.0f, 0.5f, 0.8660254f},                      // node 33
        {0.0f, 0.0f, 0.0f, 1.0f},                            // node 34
    }},
    {{
        {0.0523360f, 0.0f, 0.0f, 0.9986295f},                // C: node 2
        {0.0871557f, 0.0f, 0.0f, 0.9961947f},                // node 3
        {0.0697565f, 0.0f, 0.0f, 0.9975641f},                // node 4
        {0.0246777f, 0.7066760f, 0.0246777f, 0.7066760f},    // node 21
        {0.2067380f, 0.6762096f, 0.1590644f, 0.6889837f},    // node 22
        {0.0f, 0.0f, 0.5f, 0.8660254f},                      // node 23
        {0.0f, 0.0f, 0.0f, 1.0f},                            // node 24
        {0.0246777f, -0.7066760f, -0.0246777f, 0.7066760f},  // node 31
        {-0.1590644f, -0.6889837f, 0.2067380f, 0.6762096f},  // node 32
        {0.0f, 0.0f, 0.5f, 0.8660254f},                      // node 33
        {0.0f, 0.0f, 0.0f, 1.0f},                            // node 34
    }},
    {{
        {-0.0523360f, 0.0f, 0.0f, 0.9986295f},               // D: node 2
        {-0.0871557f, 0.0f, 0.0f, 0.9961947f},               // node 3
        {-0.0697565f, 0.0f, 0.0f, 0.9975641f},               // node 4
        {-0.0246777f, 0.7066760f, -0.0246777f, 0.7066760f},  // node 21
        {0.1590644f, 0.6889837f, 0.2067380f, 0.6762096f},    // node 22
        {0.0f, 0.0f, 0.5f, 0.8660254f},                      // node 23
        {0.0f, 0.0f, 0.0f, 1.0f},                            // node 24
        {-0.0246777f, -0.7066760f, 0.0246777f, 0.7066760f},  // node 31
        {-0.2067380f, -0.6762096f, 0.1590644f, 0.6889837f},  // node 32
        {0.0f, 0.0f, 0.5f, 0.8660254f},                      // node 33
        {0.0f, 0.0f, 0.0f, 1.0f},                            // node 34
    }},
};

}  // namespace povcam
