#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// A simple articulated human figure, posed by the angles of its joints: what the demo pictures and
// films of the asanas show. The body is a set of rounded shapes (each the hull of a few balls) built
// by walking the joints from the pelvis outwards, then set down so that its lowest point rests on
// the floor. Lengths are metres, angles degrees.
//
// Body axes before the whole-body turns: x towards the figure's left, y up, z forwards. The limbs'
// angles are the same for both sides; "outwards" is to the left for the left limbs and to the right
// for the right ones.
namespace Figure {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// Where the figure is seen from: its right side (it faces the right of the picture), its front, or
// above (its head towards the left of the picture when it lies on its back).
enum class View { Side, Front, Above };

std::optional<View> viewNamed(std::string const& name);

struct Joint {
    char const* name;
    double min;
    double max;
};

// Every angle a pose may set, with the range the figure allows. An angle a pose leaves out is 0:
// standing upright, arms and legs hanging straight, feet at a right angle to the shins.
//   pitch, roll, yaw     the whole body: tipped forwards, tipped to its left, turned to its left about
//                        its own length (the turn first, the tip forwards last)
//   spineFlex            the chest bent forwards over the pelvis (negative: a backbend)
//   spineSide, spineTwist  the chest bent to the left, turned to the left
//   neckFlex, neckSide, neckTurn   the head: chin to chest, ear to the left shoulder, face to the left
//   shoulderRaise<S>     the arm lifted from hanging (180: straight up beside the ear) ...
//   shoulderPlane<S>     ... in this direction: 0 forwards, 90 outwards, 180 backwards, negative across
//   shoulderTurn<S>      the arm rolled outwards about its length
//   elbow<S>, wrist<S>   forearm and hand bent towards the palm side of the arm
//   hipRaise<S>, hipPlane<S>, hipTurn<S>   the thigh, as the arm
//   knee<S>              the shin folded back under the thigh
//   ankle<S>             the foot pointed (negative: toes drawn up)
// <S> is L or R.
std::vector<Joint> const& joints();

using Angles = std::map<std::string, double>;

// The first fault of the angles, empty when there is none: a joint the figure lacks or an angle
// outside its joint's range.
std::string fault(Angles const& angles);

// The positions a movement into a pose may start from: "standing", "sitting", "kneeling",
// "allFours", "supine", "supineKneesBent", "prone".
std::optional<Angles> startingPosition(std::string const& name);
std::vector<std::string> startingPositions();

// Between two poses: every angle the given fraction of the way.
Angles blend(Angles const& from, Angles const& to, double fraction);

enum class Part { Pelvis, Belly, Chest, Neck, Head, Hair, UpperArm, Forearm, Hand, Thigh, Shin, Foot };

struct Ball {
    Vec3 centre;
    double radius = 0;
};

struct Shape {
    Part part = Part::Pelvis;
    int side = 0; // 1 the figure's left, -1 its right, 0 the middle of the body
    std::vector<Ball> balls; // the shape is their hull
    Vec3 start, end; // its length, from the joint it hangs on outwards
    Vec3 front, outwards; // unit directions of its front and of its outer side (the left for the trunk)
};

// The posed figure, resting on the floor (y = 0).
std::vector<Shape> body(Angles const& angles);

// The muscle groups a pose may name as worked, and where each lies on the figure.
std::vector<std::string> const& muscleGroups();
bool isMuscleGroup(std::string const& name);

enum class Facing { Front, Back, Inner, Outer, Sides, All };

// A part of a shape: the side of the shape that faces the given way (reaching `cover` of the way
// from its axis to its rim: 0 half the shape, 0.5 the outer quarter, negative more than half),
// between the two fractions of its length.
struct Region {
    Part part;
    Facing facing;
    double cover;
    double from;
    double to;
};
std::vector<Region> regions(std::string const& muscleGroup);

}
