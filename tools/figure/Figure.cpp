/*
 * Builds a jointed human figure from named angles in degrees, with x towards its left, y up and z
 * forwards. A pose is a sparse set of angles: startingPosition() supplies one, blend() mixes two,
 * fault() checks one against the ranges in joints(), and body() turns one into shapes. body()
 * chains frames from the pelvis outwards, each limb part starting where the previous one ends,
 * then shifts the whole figure onto the floor. It takes angles as they come, so range checks rest
 * with fault(). A second table ties muscle group names to regions on those parts. The tables are
 * built on first use and stay constant.
 */
#include "Figure.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Figure {

namespace {

constexpr double Degree = M_PI / 180;

Vec3 operator+(Vec3 a, Vec3 b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }

// Starts as the identity and multiplies column vectors, so in a product A * B the turn B acts
// first. Its columns are where the x, y and z axes end up.
struct Matrix {
    double m[3][3] { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };

    Vec3 operator*(Vec3 v) const
    {
        return { m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z };
    }
    Matrix operator*(Matrix const& other) const
    {
        Matrix result;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                result.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j];
        }
        return result;
    }
};

// A rotation by the angle about the unit axis; positive turns y towards z about x, z towards x
// about y and x towards y about z.
Matrix rotation(Vec3 axis, double degrees)
{
    // The axis must have length one, or the result also stretches. With axis x and 90 degrees, c =
    // 0, s = 1 and t = 1, so the middle column becomes (0, 0, 1): y has gone to z.
    double c = std::cos(degrees * Degree), s = std::sin(degrees * Degree), t = 1 - c;
    double x = axis.x, y = axis.y, z = axis.z;
    Matrix r;
    r.m[0][0] = t * x * x + c;
    r.m[0][1] = t * x * y - s * z;
    r.m[0][2] = t * x * z + s * y;
    r.m[1][0] = t * x * y + s * z;
    r.m[1][1] = t * y * y + c;
    r.m[1][2] = t * y * z - s * x;
    r.m[2][0] = t * x * z - s * y;
    r.m[2][1] = t * y * z + s * x;
    r.m[2][2] = t * z * z + c;
    return r;
}

Matrix aboutX(double degrees) { return rotation({ 1, 0, 0 }, degrees); }
Matrix aboutY(double degrees) { return rotation({ 0, 1, 0 }, degrees); }
Matrix aboutZ(double degrees) { return rotation({ 0, 0, 1 }, degrees); }

// A place on the body with its own axes.
struct Frame {
    // Maps local directions to the figure's. It holds rotations only, so lengths and right angles
    // survive any chain of frames.
    Matrix turn;
    Vec3 origin;

    Vec3 at(Vec3 local) const { return origin + turn * local; }
    // Leaves out the origin, as a direction has no place.
    Vec3 direction(Vec3 local) const { return turn * local; }
    Frame moved(Vec3 local) const { return { turn, at(local) }; }
    // Multiplying on the right makes the new turn act in this frame's own axes, so a child joint
    // bends relative to its parent. The origin stays, which makes it the pivot.
    Frame turned(Matrix const& by) const { return { turn * by, origin }; }
};



// A joint that is not named rests at 0, so poses list only what differs from the straight figure.
// A misspelt name passes silently here too; fault() is what reports it.
double angle(Angles const& angles, std::string const& name)
{
    auto found = angles.find(name);
    return found == angles.end() ? 0 : found->second;
}

// The figure's measures.
constexpr double PelvisLength = 0.13, BellyLength = 0.16, ChestLength = 0.21, NeckLength = 0.08;
constexpr double UpperArmLength = 0.29, ForearmLength = 0.25, ThighLength = 0.42, ShinLength = 0.40;

// Takes ball centres and `end` in the frame's own coordinates and stores them in the figure's. The
// balls come by value, so they can be moved in place and handed on to the shape.
void add(std::vector<Shape>& shapes, Part part, int side, Frame const& frame, std::vector<Ball> balls, Vec3 end)
{
    Shape shape;
    shape.part = part;
    shape.side = side;
    for (auto& ball : balls)
        ball.centre = frame.at(ball.centre);
    shape.balls = std::move(balls);
    shape.start = frame.origin;
    shape.end = frame.at(end);
    shape.front = frame.direction({ 0, 0, 1 });
    // Parts on the middle line have side 0 and no outer side, so they take +x; the right side's -1
    // flips the direction so that it points away from the body.
    shape.outwards = frame.direction({ side == 0 ? 1.0 : double(side), 0, 0 });
    shapes.push_back(std::move(shape));
}

// The turn that lifts a limb hanging along -y by `raise` towards the direction `plane` (0
// forwards, 90 outwards), then rolls it outwards about its own length.
Matrix limbTurn(double raise, double plane, double roll, int side)
{
    // Multiplying the sine by `side` mirrors the limbs, so equal angles give symmetrical poses.
    // The axis is level and square to `towards`: for plane 0 it is (-1, 0, 0), and a raise of 90
    // about it carries -y to +z, straight forwards. The roll stands rightmost and so acts first,
    // while the limb still lies along y, which leaves the limb's direction unchanged.
    Vec3 towards { side * std::sin(plane * Degree), 0, std::cos(plane * Degree) };
    Vec3 axis { -towards.z, 0, towards.x };
    return rotation(axis, raise) * aboutY(side * roll);
}

// Side 1 is the left arm at +x and reads joints ending in L; -1 is the right. Hanging from the
// chest frame, the arm follows every bend of the spine.
void arm(std::vector<Shape>& shapes, Frame const& chest, Angles const& a, int side)
{
    char const* s = side > 0 ? "L" : "R";
    auto get = [&](char const* name) { return angle(a, std::string(name) + s); };
    Frame upper = chest.moved({ side * 0.165, 0.165, -0.01 })
                      .turned(limbTurn(get("shoulderRaise"), get("shoulderPlane"), get("shoulderTurn"), side));
    add(shapes, Part::UpperArm, side, upper, { { { 0, 0, 0 }, 0.05 }, { { 0, -UpperArmLength, 0 }, 0.038 } },
        { 0, -UpperArmLength, 0 });
    // Negative about x, so that a positive elbow brings the forearm forwards: at 90 it points
    // along the upper arm's +z.
    Frame forearm = upper.moved({ 0, -UpperArmLength, 0 }).turned(aboutX(-get("elbow")));
    add(shapes, Part::Forearm, side, forearm, { { { 0, 0, 0 }, 0.037 }, { { 0, -ForearmLength, 0 }, 0.027 } },
        { 0, -ForearmLength, 0 });
    Frame hand = forearm.moved({ 0, -ForearmLength, 0 }).turned(aboutX(-get("wrist")));
    add(shapes, Part::Hand, side, hand, { { { 0, -0.025, 0 }, 0.03 }, { { 0, -0.15, 0.005 }, 0.021 } }, { 0, -0.17, 0 });
}

// Hangs from the pelvis, so the spine's angles do not move it.
void leg(std::vector<Shape>& shapes, Frame const& pelvis, Angles const& a, int side)
{
    char const* s = side > 0 ? "L" : "R";
    auto get = [&](char const* name) { return angle(a, std::string(name) + s); };
    Frame thigh = pelvis.moved({ side * 0.09, 0, 0 }).turned(limbTurn(get("hipRaise"), get("hipPlane"), get("hipTurn"), side));
    add(shapes, Part::Thigh, side, thigh, { { { 0, 0, 0 }, 0.08 }, { { 0, -ThighLength, 0 }, 0.052 } },
        { 0, -ThighLength, 0 });
    // Positive about x, the opposite of the elbow, so a bent knee takes the shin backwards.
    Frame shin = thigh.moved({ 0, -ThighLength, 0 }).turned(aboutX(get("knee")));
    add(shapes, Part::Shin, side, shin,
        { { { 0, 0, 0 }, 0.05 }, { { 0, -0.14, -0.012 }, 0.05 }, { { 0, -ShinLength, 0 }, 0.033 } }, { 0, -ShinLength, 0 });
    // The foot runs along z rather than down the limb, so a positive ankle points the toes down.
    Frame foot = shin.moved({ 0, -ShinLength, 0 }).turned(aboutX(get("ankle")));
    // The balls reach nearly the same depth, 0.077 under the heel and 0.078 under the rest, so the
    // sole is level when the foot's frame is upright.
    add(shapes, Part::Foot, side, foot,
        { { { 0, -0.045, -0.035 }, 0.032 }, { { 0.022, -0.05, 0.09 }, 0.028 }, { { -0.022, -0.05, 0.09 }, 0.028 },
            { { 0.016, -0.058, 0.158 }, 0.02 }, { { -0.016, -0.058, 0.158 }, 0.02 } },
        { 0, -0.05, 0.17 });
}

}

std::optional<View> viewNamed(std::string const& name)
{
    if (name == "side")
        return View::Side;
    if (name == "front")
        return View::Front;
    if (name == "above")
        return View::Above;
    return std::nullopt;
}

// The names must match the strings that body(), arm() and leg() look up, the side's L or R
// included. Each range contains 0, the value of an unnamed joint.
std::vector<Joint> const& joints()
{
    static std::vector<Joint> const list {
        { "pitch", -200, 200 }, { "roll", -180, 180 }, { "yaw", -180, 180 },
        { "spineFlex", -90, 90 }, { "spineSide", -60, 60 }, { "spineTwist", -90, 90 },
        { "neckFlex", -80, 90 }, { "neckSide", -45, 45 }, { "neckTurn", -90, 90 },
        { "shoulderRaiseL", 0, 190 }, { "shoulderRaiseR", 0, 190 },
        { "shoulderPlaneL", -120, 180 }, { "shoulderPlaneR", -120, 180 },
        { "shoulderTurnL", -150, 150 }, { "shoulderTurnR", -150, 150 },
        { "elbowL", 0, 160 }, { "elbowR", 0, 160 },
        { "wristL", -90, 90 }, { "wristR", -90, 90 },
        { "hipRaiseL", 0, 180 }, { "hipRaiseR", 0, 180 },
        { "hipPlaneL", -90, 180 }, { "hipPlaneR", -90, 180 },
        { "hipTurnL", -150, 150 }, { "hipTurnR", -150, 150 },
        { "kneeL", 0, 170 }, { "kneeR", 0, 170 },
        { "ankleL", -40, 70 }, { "ankleR", -40, 70 },
    };
    return list;
}

// Returns an empty string when every angle is good, otherwise a message on the first bad one met.
// The limits themselves are allowed: a kneeL of 170 passes, while -5 gives "outside 0 to 170".
std::string fault(Angles const& angles)
{
    for (auto const& [name, value] : angles) {
        auto const& list = joints();
        // The init-capture gives the lambda a plain reference, since a structured binding cannot
        // be captured directly before C++20.
        auto joint = std::find_if(list.begin(), list.end(), [&named = name](Joint const& j) { return named == j.name; });
        if (joint == list.end())
            return "the figure has no joint \"" + name + "\"";
        // NaN compares false with both limits and would slip through without the isfinite test.
        if (!std::isfinite(value) || value < joint->min || value > joint->max) {
            return "\"" + name + "\" is " + std::to_string(value) + ", outside " + std::to_string(int(joint->min)) + " to "
                + std::to_string(int(joint->max));
        }
    }
    return {};
}

// Returns a copy the caller may change, or nothing for an unknown name. Angles add up along the
// chain: in allFours the pitch of 82 tips the trunk forwards and a hipRaise of 82 cancels it, so
// the thighs stand upright.
std::optional<Angles> startingPosition(std::string const& name)
{
    static std::map<std::string, Angles> const Positions {
        { "standing",
            { { "shoulderRaiseL", 6 }, { "shoulderRaiseR", 6 }, { "shoulderPlaneL", 90 }, { "shoulderPlaneR", 90 },
                { "hipRaiseL", 2 }, { "hipRaiseR", 2 }, { "hipPlaneL", 90 }, { "hipPlaneR", 90 } } },
        // Legs stretched forwards, hands beside the hips.
        { "sitting",
            { { "hipRaiseL", 88 }, { "hipRaiseR", 88 }, { "ankleL", 10 }, { "ankleR", 10 }, { "shoulderRaiseL", 14 },
                { "shoulderRaiseR", 14 }, { "shoulderPlaneL", 150 }, { "shoulderPlaneR", 150 }, { "wristL", 80 },
                { "wristR", 80 } } },
        // Sitting back on the heels, hands on the thighs.
        { "kneeling",
            { { "hipRaiseL", 80 }, { "hipRaiseR", 80 }, { "kneeL", 165 }, { "kneeR", 165 }, { "ankleL", 55 },
                { "ankleR", 55 }, { "shoulderRaiseL", 20 }, { "shoulderRaiseR", 20 }, { "elbowL", 60 }, { "elbowR", 60 } } },
        { "allFours",
            { { "pitch", 82 }, { "hipRaiseL", 82 }, { "hipRaiseR", 82 }, { "kneeL", 90 }, { "kneeR", 90 }, { "ankleL", 60 },
                { "ankleR", 60 }, { "shoulderRaiseL", 82 }, { "shoulderRaiseR", 82 }, { "wristL", 88 }, { "wristR", 88 },
                { "neckFlex", -20 } } },
        { "supine",
            { { "pitch", -90 }, { "shoulderRaiseL", 10 }, { "shoulderRaiseR", 10 }, { "shoulderPlaneL", 90 },
                { "shoulderPlaneR", 90 }, { "ankleL", 30 }, { "ankleR", 30 } } },
        // Knees bent, feet flat on the floor.
        { "supineKneesBent",
            { { "pitch", -90 }, { "shoulderRaiseL", 10 }, { "shoulderRaiseR", 10 }, { "shoulderPlaneL", 90 },
                { "shoulderPlaneR", 90 }, { "hipRaiseL", 45 }, { "hipRaiseR", 45 }, { "kneeL", 95 }, { "kneeR", 95 },
                { "ankleL", -5 }, { "ankleR", -5 } } },
        // Hands flat beside the chest, elbows bent along the ribs.
        { "prone",
            { { "pitch", 90 }, { "shoulderRaiseL", 15 }, { "shoulderRaiseR", 15 }, { "shoulderPlaneL", 180 },
                { "shoulderPlaneR", 180 }, { "elbowL", 150 }, { "elbowR", 150 }, { "wristL", 15 }, { "wristR", 15 },
                { "ankleL", 65 }, { "ankleR", 65 } } },
    };
    auto found = Positions.find(name);
    if (found == Positions.end())
        return std::nullopt;
    return found->second;
}

// A separate list in its own order; a name added to or removed from the table in
// startingPosition() must be changed here as well.
std::vector<std::string> startingPositions()
{
    return { "standing", "sitting", "kneeling", "allFours", "supine", "supineKneesBent", "prone" };
}

// Covers the joints of both poses, counting a missing one as 0. Blending elbowL 40 towards kneeL
// 90 by 0.25 gives elbowL 30 and kneeL 22.5. The fraction is not clamped; between 0 and 1, poses
// within the joints' ranges stay within them.
Angles blend(Angles const& from, Angles const& to, double fraction)
{
    Angles result = from;
    for (auto const& [name, value] : to)
        result[name] = angle(from, name) + (value - angle(from, name)) * fraction;
    // Joints found only in `from` were not touched above and fade towards 0; at fraction 1 they
    // remain in the result with value 0.
    for (auto& [name, value] : result) {
        if (!to.count(name))
            value *= 1 - fraction;
    }
    return result;
}

// Shapes come in a fixed order: the six of the trunk and head, then leg and arm of the left side,
// then of the right.
std::vector<Shape> body(Angles const& a)
{
    std::vector<Shape> shapes;
    auto get = [&](char const* name) { return angle(a, name); };
    // The pelvis sits at the origin for now. Yaw acts first, about the body's own length, then
    // roll, and pitch last.
    Frame pelvis { aboutX(get("pitch")) * aboutZ(-get("roll")) * aboutY(get("yaw")), {} };
    add(shapes, Part::Pelvis, 0, pelvis,
        { { { 0.085, -0.01, -0.012 }, 0.085 }, { { -0.085, -0.01, -0.012 }, 0.085 }, { { 0.05, PelvisLength, 0 }, 0.084 },
            { { -0.05, PelvisLength, 0 }, 0.084 } },
        { 0, PelvisLength, 0 });
    // The spine bends in two equal steps, at the waist and below the chest.
    Matrix half = aboutY(get("spineTwist") / 2) * aboutX(get("spineFlex") / 2) * aboutZ(-get("spineSide") / 2);
    // The same half turn is applied again for the chest, on top of this one: a spineFlex of 60
    // alone leans the belly 30 and the chest 60 from the pelvis.
    Frame belly = pelvis.moved({ 0, PelvisLength, 0 }).turned(half);
    add(shapes, Part::Belly, 0, belly,
        { { { 0.05, 0, 0 }, 0.084 }, { { -0.05, 0, 0 }, 0.084 }, { { 0.07, BellyLength, 0.01 }, 0.095 },
            { { -0.07, BellyLength, 0.01 }, 0.095 } },
        { 0, BellyLength, 0 });
    Frame chest = belly.moved({ 0, BellyLength, 0 }).turned(half);
    add(shapes, Part::Chest, 0, chest,
        { { { 0.07, 0.0, 0.01 }, 0.095 }, { { -0.07, 0.0, 0.01 }, 0.095 }, { { 0.1, 0.12, 0.005 }, 0.09 },
            { { -0.1, 0.12, 0.005 }, 0.09 }, { { 0.15, 0.175, -0.012 }, 0.058 }, { { -0.15, 0.175, -0.012 }, 0.058 } },
        { 0, ChestLength, 0 });
    Frame neck = chest.moved({ 0, ChestLength - 0.01, -0.012 })
                     .turned(aboutY(get("neckTurn")) * aboutX(get("neckFlex")) * aboutZ(-get("neckSide")));
    add(shapes, Part::Neck, 0, neck, { { { 0, -0.02, 0 }, 0.05 }, { { 0, NeckLength, 0.01 }, 0.047 } }, { 0, NeckLength, 0.01 });
    // Moved but not turned: the head has no joint of its own and keeps the neck's axes.
    Frame head = neck.moved({ 0, NeckLength, 0.01 });
    add(shapes, Part::Head, 0, head,
        { { { 0, 0.115, -0.005 }, 0.1 }, { { 0, 0.045, 0.035 }, 0.066 }, { { 0, 0.095, 0.1 }, 0.017 } }, { 0, 0.22, 0 });
    add(shapes, Part::Hair, 0, head, { { { 0, 0.2, -0.05 }, 0.045 } }, { 0, 0.2, -0.05 });
    for (int side : { 1, -1 }) {
        leg(shapes, pelvis, a, side);
        arm(shapes, chest, a, side);
    }

    // The lowest point is a ball's centre less its radius. With all angles 0 it is under the feet,
    // at -0.42 - 0.40 - 0.078 = -0.898, so the figure is raised by 0.898. Whichever part is lowest
    // ends at y = 0, and x and z stay relative to the pelvis.
    double lowest = std::numeric_limits<double>::max();
    for (auto const& shape : shapes) {
        for (auto const& ball : shape.balls)
            lowest = std::min(lowest, ball.centre.y - ball.radius);
    }
    Vec3 lift { 0, -lowest, 0 };
    for (auto& shape : shapes) {
        for (auto& ball : shape.balls)
            ball.centre = ball.centre + lift;
        // `front` and `outwards` are directions, so the lift does not apply to them.
        shape.start = shape.start + lift;
        shape.end = shape.end + lift;
    }
    return shapes;
}

namespace {

// One muscle group, which may lie on several parts, as lowerBack does on belly and pelvis.
struct Group {
    char const* name;
    std::vector<Region> regions;
};

// Names must be unique, because regions() returns the first match.
std::vector<Group> const& groups()
{
    static std::vector<Group> const list {
        { "quadriceps", { { Part::Thigh, Facing::Front, -0.1, 0.12, 0.95 } } },
        { "hamstrings", { { Part::Thigh, Facing::Back, -0.1, 0.12, 0.92 } } },
        { "adductors", { { Part::Thigh, Facing::Inner, 0.0, 0.0, 0.7 } } },
        { "glutes", { { Part::Pelvis, Facing::Back, 0.1, 0.0, 0.75 } } },
        { "hipFlexors", { { Part::Pelvis, Facing::Front, 0.3, 0.0, 0.6 }, { Part::Thigh, Facing::Front, 0.0, 0.0, 0.3 } } },
        { "calves", { { Part::Shin, Facing::Back, -0.2, 0.05, 0.6 } } },
        { "feet", { { Part::Foot, Facing::All, 0, 0, 1 } } },
        { "abdominals", { { Part::Belly, Facing::Front, 0.25, 0.0, 1.0 } } },
        { "obliques", { { Part::Belly, Facing::Sides, 0.45, 0.0, 1.0 } } },
        { "lowerBack", { { Part::Belly, Facing::Back, 0.35, 0.0, 1.0 }, { Part::Pelvis, Facing::Back, 0.35, 0.75, 1.0 } } },
        { "upperBack", { { Part::Chest, Facing::Back, 0.25, 0.1, 1.0 } } },
        { "chest", { { Part::Chest, Facing::Front, 0.3, 0.4, 0.95 } } },
        { "shoulders", { { Part::UpperArm, Facing::All, 0, 0.0, 0.38 } } },
        { "biceps", { { Part::UpperArm, Facing::Front, -0.1, 0.3, 0.9 } } },
        { "triceps", { { Part::UpperArm, Facing::Back, -0.1, 0.3, 0.9 } } },
        { "forearms", { { Part::Forearm, Facing::All, 0, 0.0, 0.8 } } },
        { "neck", { { Part::Neck, Facing::All, 0, 0, 1 } } },
        { "diaphragm", { { Part::Belly, Facing::Front, 0.1, 0.55, 1.0 }, { Part::Chest, Facing::Front, 0.1, 0.0, 0.35 } } },
    };
    return list;
}

}

// Derived from the table once, in its order, so a new group appears here without further change.
std::vector<std::string> const& muscleGroups()
{
    static std::vector<std::string> const names = [] {
        std::vector<std::string> list;
        for (auto const& group : groups())
            list.push_back(group.name);
        return list;
    }();
    return names;
}

bool isMuscleGroup(std::string const& name)
{
    return std::any_of(groups().begin(), groups().end(), [&](Group const& group) { return name == group.name; });
}

// An unknown name gives an empty list, which no group in the table has.
std::vector<Region> regions(std::string const& muscleGroup)
{
    for (auto const& group : groups()) {
        if (muscleGroup == group.name)
            return group.regions;
    }
    return {};
}

}
