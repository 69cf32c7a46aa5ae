#!/usr/bin/env python3
"""Derives two constant tables of povcam and prints them as C++:

- the rest pose of the simulated game's ped skeleton (simgame/skeleton.cpp):
  each bone's key-frame rotation and translation relative to its parent;
- the four arm and shoulder pose presets the head camera blends towards when
  the player looks far to one side in a vehicle (src/pose_presets.cpp).

Conventions (the same as the C++ code): a 3x3 rotation is kept as three rows,
the images of the local x, y and z axes; a row vector maps to world as
v_world = v_local x M; a bone's world rotation is local x parent. A quaternion
(x, y, z, w) of angle a about unit axis n is (n sin a/2, cos a/2); its matrix
is the transpose of the usual column-vector rotation matrix.

The rest pose is written in character space (x right, y forward, z up) as each
bone's world axes and origin for a character standing at heading 0; bones run
along their x axis, as the game's do. The presets turn bones of that rest pose
about character-space axes by the angles in PRESETS and express the result as
local rotations, so a preset is a whole key-frame rotation the bone can be
blended towards.

Run: python3 povcam/tools/pose_tables.py
"""
import math

def cross(a, b):
    return [a[1]*b[2]-a[2]*b[1], a[2]*b[0]-a[0]*b[2], a[0]*b[1]-a[1]*b[0]]

def norm(v):
    n = math.sqrt(sum(c*c for c in v))
    return [c/n for c in v]

def mul(a, b):  # rows of a times b
    return [[sum(a[i][k]*b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]

def vecmul(v, m):
    return [sum(v[k]*m[k][j] for k in range(3)) for j in range(3)]

def transpose(m):
    return [[m[j][i] for j in range(3)] for i in range(3)]

def axes(x, y):
    x = norm(x); y = norm(y)
    return [x, y, cross(x, y)]

def rotation_about(axis, degrees):
    """Row matrix turning vectors by `degrees` about `axis` (right-handed)."""
    n = norm(axis); a = math.radians(degrees); c = math.cos(a); s = math.sin(a); t = 1 - c
    x, y, z = n
    column = [[t*x*x + c, t*x*y - s*z, t*x*z + s*y],
              [t*x*y + s*z, t*y*y + c, t*y*z - s*x],
              [t*x*z - s*y, t*y*z + s*x, t*z*z + c]]
    return transpose(column)

def quat_from_rows(m):
    r = transpose(m)  # the column-vector matrix
    trace = r[0][0] + r[1][1] + r[2][2]
    if trace > 0:
        w = math.sqrt(trace + 1) / 2; f = 0.25 / w
        q = [(r[2][1]-r[1][2])*f, (r[0][2]-r[2][0])*f, (r[1][0]-r[0][1])*f, w]
    elif r[0][0] >= r[1][1] and r[0][0] >= r[2][2]:
        x = math.sqrt(r[0][0] - r[1][1] - r[2][2] + 1) / 2; f = 0.25 / x
        q = [x, (r[0][1]+r[1][0])*f, (r[0][2]+r[2][0])*f, (r[2][1]-r[1][2])*f]
    elif r[1][1] >= r[2][2]:
        y = math.sqrt(r[1][1] - r[0][0] - r[2][2] + 1) / 2; f = 0.25 / y
        q = [(r[0][1]+r[1][0])*f, y, (r[1][2]+r[2][1])*f, (r[0][2]-r[2][0])*f]
    else:
        z = math.sqrt(r[2][2] - r[0][0] - r[1][1] + 1) / 2; f = 0.25 / z
        q = [(r[0][2]+r[2][0])*f, (r[1][2]+r[2][1])*f, z, (r[1][0]-r[0][1])*f]
    if q[3] < 0:
        q = [-c for c in q]
    return q

UP, FORWARD, RIGHT = [0, 0, 1], [0, 1, 0], [1, 0, 0]
ARM_DOWN = [0, 0.5, -math.sqrt(3) / 2]       # upper arms: forwards and 60 degrees down
ARM_DOWN_Y = [0, math.sqrt(3) / 2, 0.5]
ELBOW_Z = 0.45 - 0.28 * math.sqrt(3) / 2

# node id: (parent, x axis, y axis, origin), in character space.
REST = {
    0:  (None, FORWARD, [-1, 0, 0], [0, 0, 0]),
    1:  (0, UP, FORWARD, [0, 0, 0]),
    2:  (1, UP, FORWARD, [0, 0, 0.10]),
    3:  (2, UP, FORWARD, [0, 0, 0.25]),
    4:  (3, UP, FORWARD, [0, 0, 0.50]),
    5:  (4, UP, FORWARD, [0, 0, 0.58]),
    21: (3, RIGHT, FORWARD, [0.05, 0, 0.45]),
    22: (21, ARM_DOWN, ARM_DOWN_Y, [0.2, 0, 0.45]),
    23: (22, FORWARD, UP, [0.2, 0.14, ELBOW_Z]),
    24: (23, FORWARD, UP, [0.2, 0.39, ELBOW_Z]),
    31: (3, [-1, 0, 0], FORWARD, [-0.05, 0, 0.45]),
    32: (31, ARM_DOWN, ARM_DOWN_Y, [-0.2, 0, 0.45]),
    33: (32, FORWARD, UP, [-0.2, 0.14, ELBOW_Z]),
    34: (33, FORWARD, UP, [-0.2, 0.39, ELBOW_Z]),
}
CHARACTER = [RIGHT, FORWARD, UP]

def world(node):
    return axes(REST[node][1], REST[node][2])

def parent_world(node):
    parent = REST[node][0]
    return CHARACTER if parent is None else world(parent)

def parent_origin(node):
    parent = REST[node][0]
    return [0, 0, 0] if parent is None else REST[parent][3]

def local_rest(node):
    rotation = mul(world(node), transpose(parent_world(node)))
    offset = [a - b for a, b in zip(REST[node][3], parent_origin(node))]
    return quat_from_rows(rotation), vecmul(offset, transpose(parent_world(node)))

# Bones of a preset, in the order of the tables.
PRESET_NODES = [2, 3, 4, 21, 22, 23, 24, 31, 32, 33, 34]

def turned(twist, shoulders, arms, look_arm_drop, side):
    """Degrees about character axes per bone; side +1 looks left, -1 right.

    twist: spine, upper spine and neck about the up axis, towards the side.
    shoulders: both collar bones about the up axis, so the shoulder line turns.
    arms: both upper arms about the up axis, following (or, when negative,
    holding back against) the turn.
    look_arm_drop: the upper arm on the looking side drops about the right
    axis, its hand leaving the wheel.
    """
    look_arm = 32 if side > 0 else 22
    turns = {2: [(UP, twist[0] * side)], 3: [(UP, twist[1] * side)], 4: [(UP, twist[2] * side)],
             21: [(UP, shoulders * side)], 31: [(UP, shoulders * side)],
             22: [(UP, arms * side)], 32: [(UP, arms * side)]}
    if look_arm_drop:
        turns[look_arm] = turns[look_arm] + [(RIGHT, -look_arm_drop)]
    return turns

PRESETS = {
    # Cars and the like, driver looking left (A) or right (B).
    'A': turned((12, 18, 10), 10, 10, 20, +1),
    'B': turned((12, 18, 10), 10, 10, 20, -1),
    # Bikes (vehicle kind 2): both hands stay on the bars, the body turns less.
    'C': turned((6, 10, 8), 4, -4, 0, +1),
    'D': turned((6, 10, 8), 4, -4, 0, -1),
}

def preset_quat(node, turns):
    w = world(node)
    for axis, degrees in turns.get(node, []):
        w = mul(w, rotation_about(axis, degrees))
    return quat_from_rows(mul(w, transpose(parent_world(node))))

def fmt(values):
    return ', '.join('%.7ff' % v if abs(v) >= 5e-8 else '0.0f' for v in values)

print('// rest pose: node, parent, rotation (x, y, z, w), translation')
for node in REST:
    q, t = local_rest(node)
    parent = REST[node][0]
    print('    {%d, %d, {%s}, {%s}},' % (node, -1 if parent is None else parent, fmt(q), fmt(t)))
for name, turns in PRESETS.items():
    print('// preset %s' % name)
    for node in PRESET_NODES:
        print('    {%s},  // node %d' % (fmt(preset_quat(node, turns)), node))
