/*
 * Owns the one physics world, its collision space and the contact joint group, and routes every
 * touching pair to a handler chosen by the kinds of its two objects. phys_init builds the world,
 * the space and four wall planes, then resets the handler table and the step clock; modules then
 * install their own handlers through phys_contact_handler_set. Each update calls phys_advance,
 * which runs fixed steps of PHYS_STEP_MS. Each phys_step collides the space through
 * phys_near_callback, which gathers contacts and calls the handler, then steps the world and
 * empties the contact joints. The remaining functions wrap common ODE calls on bodies and geoms.
 */
#include "play/phys.h"

#include <cmath>
#include <cstring>

#include "kvx_game_methods.h"
#include "movie.h"

dWorldID phys_world = nullptr;
dSpaceID phys_space = nullptr;
dJointGroupID phys_contacts = nullptr;
// Records the wall planes' geom data point to; both hold KIND_WALL, which phys_kind_of reads as
// their first 32 bits.
PhysObject wall_object{KIND_WALL};
PhysObject floor_object{KIND_WALL};
// Cleared at the start of every phys_step and by phys_reset.
int shield_hit_this_step = 0;
// Indexed [kind][kind]; phys_contact_handler_set writes both orders, so the table stays symmetric.
ContactHandler contact_handlers[PHYS_KIND_COUNT][PHYS_KIND_COUNT];
dGeomID wall_geoms[4] = {};
PhysStats phys_stats;

namespace {

// The step clock of phys_advance: the game-clock time of the last call, the
// milliseconds not yet stepped and the time the last step ended at.  Lives
// with the world; reset between levels.
struct StepClock {
    bool started = false;
    uint32_t last_ms = 0;
    uint32_t carry_ms = 0;
    // The game-clock time at which the step being run ends, read through phys_step_ms, for example
    // from after_step.
    uint32_t step_ms = 0;
};
StepClock step_clock;

// Keeps dInitODE2 from running again on a re-init; phys_shutdown clears it after dCloseODE.
bool ode_started = false;
bool quit_hook_registered = false;

// The walls: plane (a, b, c, d), solid where a*x + b*y + c*z < d.
struct WallPlane {
    double a, b, c, d;
    PhysObject* record;
};
// wall_geoms[i] follows this order: top, left, right, floor. Signs put the solid side outside the
// play area; for the right wall, -x < -WALL_RIGHT_X means x > WALL_RIGHT_X.
const WallPlane wall_planes[4] = {
    {0, 1, 0, WALL_TOP_Y, &wall_object},
    {1, 0, 0, WALL_LEFT_X, &wall_object},
    {-1, 0, 0, -WALL_RIGHT_X, &wall_object},
    {0, -1, 0, -LOSS_LINE_Y, &floor_object},
};

// The plain table: "stick" for the pairs of static things that never move
// (bat and walls among themselves), "bounce" everywhere else.  The named
// entries (ball-ball, ball-bat, ball-wall, ball-brick, ball-shield, bat-item,
// wall-item, wall-laser, brick-laser) start out as "bounce" too and are
// replaced through phys_contact_handler_set by the modules that own them.
bool pair_sticks(int a, int b)
{
    // Order-free: is(KIND_BAT, KIND_WALL) matches either argument order.
    auto is = [&](int x, int y) { return (a == x && b == y) || (a == y && b == x); };
    return is(KIND_BAT, KIND_BAT) || is(KIND_BAT, KIND_WALL) || is(KIND_WALL, KIND_WALL);
}

// A null body passed to dJointAttach stands for the static world, so walls need no body.
dBodyID body_of(dGeomID g) { return g ? dGeomGetBody(g) : nullptr; }

}  // namespace

// Life cycle --------------------------------------------------------------------

void phys_init(PhysSpaceKind space_kind)
{
    // A second init tears the old world down first, so each call starts from a fresh world.
    if (phys_world)
        phys_shutdown();
    if (!ode_started) {
        dInitODE2(0);
        ode_started = true;
    }
    phys_world = phys_world_create();
    switch (space_kind) {
    case PhysSpaceKind::simple:
        phys_space = dSimpleSpaceCreate(nullptr);
        break;
    case PhysSpaceKind::hash:
        phys_space = dHashSpaceCreate(nullptr);
        dHashSpaceSetLevels(phys_space, 3, 7);  // cells of 8 .. 128 px
        break;
    case PhysSpaceKind::sweep_and_prune:
        phys_space = dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XYZ);
        break;
    }
    // The walls are planes without bodies; their geom data is the record, which phys_kind_of reads
    // before it looks for a body.
    for (int i = 0; i < 4; ++i) {
        const WallPlane& w = wall_planes[i];
        dGeomID g = dCreatePlane(phys_space, w.a, w.b, w.c, w.d);
        dGeomSetData(g, w.record);
        phys_set_class(g, KIND_WALL);
        wall_geoms[i] = g;
    }
    // The handler table returns to the plain table on every init, so modules must register their
    // handlers again after each phys_init.
    contact_handlers_reset();
    phys_reset();
    // engine_at_quit receives phys_shutdown once, however many times init runs.
    if (!quit_hook_registered) {
        engine_at_quit(phys_shutdown);
        quit_hook_registered = true;
    }
}

void phys_shutdown()
{
    // Returns early without a world, so a quit after an explicit shutdown does nothing.
    if (!phys_world)
        return;
    for (dGeomID& g : wall_geoms) {
        if (g)
            dGeomDestroy(g);
        g = nullptr;
    }
    if (phys_contacts)
        dJointGroupDestroy(phys_contacts);
    phys_contacts = nullptr;
    dSpaceDestroy(phys_space);
    phys_space = nullptr;
    dWorldDestroy(phys_world);
    phys_world = nullptr;
    if (ode_started) {
        dCloseODE();
        ode_started = false;
    }
}

void phys_reset()
{
    // Empties leftover contact joints; the group itself is kept for reuse.
    if (phys_contacts)
        dJointGroupEmpty(phys_contacts);
    // ODE's internal random sequence restarts from the same seed on every reset.
    dRandSetSeed(0);
    shield_hit_this_step = 0;
    phys_clock_reset();
    phys_stats = PhysStats{};
}

// Contact handlers ----------------------------------------------------------------

void contact_handlers_reset()
{
    for (int a = 0; a < PHYS_KIND_COUNT; ++a)
        for (int b = 0; b < PHYS_KIND_COUNT; ++b)
            contact_handlers[a][b] = pair_sticks(a, b) ? contact_stick : contact_bounce;
}

void phys_contact_handler_set(PhysKind a, PhysKind b, ContactHandler handler)
{
    contact_handlers[a][b] = handler;
    contact_handlers[b][a] = handler;
}

void contact_bounce(dGeomID o1, dGeomID o2, dContact* contacts, int n) { make_contacts(o1, o2, contacts, n, 1.0f); }

void contact_stick(dGeomID o1, dGeomID o2, dContact* contacts, int n) { make_contacts(o1, o2, contacts, n, 0.0f); }

void make_contacts(dGeomID o1, dGeomID o2, dContact* contacts, int n, float restitution)
{
    // The group is created lazily, here or in phys_step, so a handler called outside a step still
    // has one.
    if (!phys_contacts)
        phys_contacts = dJointGroupCreate(0);
    dBodyID b1 = body_of(o1);
    dBodyID b2 = body_of(o2);
    for (int i = 0; i < n; ++i) {
        dSurfaceParameters& s = contacts[i].surface;
        // With only dContactBounce in mode, friction mu applies in both directions, and bounce_vel
        // 0.05 is the smallest incoming speed that bounces.
        s.mode = dContactBounce;
        s.mu = 1.0;
        s.mu2 = 0;
        s.bounce = restitution;
        s.bounce_vel = 0.05;
        s.soft_cfm = 0.01;
        // One joint per contact, attached to both bodies; it lives until phys_step empties the
        // group after the world step.
        dJointID j = dJointCreateContact(phys_world, phys_contacts, &contacts[i]);
        dJointAttach(j, b1, b2);
    }
}

// Geom data is checked first, then the body's data. The object found has its kind as its first 32
// bits, as laser_shot and shield do, and memcpy reads it without assuming the object's type. A
// value of PHYS_KIND_COUNT or more gives KIND_NONE, so it can never index the handler table out of
// range.
PhysKind phys_kind_of(dGeomID g)
{
    if (!g)
        return KIND_NONE;
    const void* data = dGeomGetData(g);
    if (!data) {
        dBodyID b = dGeomGetBody(g);
        data = b ? dBodyGetData(b) : nullptr;
    }
    if (!data)
        return KIND_NONE;
    uint32_t kind;
    std::memcpy(&kind, data, sizeof kind);
    return kind < PHYS_KIND_COUNT ? static_cast<PhysKind>(kind) : KIND_NONE;
}

void phys_set_class(dGeomID g, PhysKind kind)
{
    // The bits come from phys_classes for the kind; dSpaceCollide skips any pair whose category
    // and collide bits do not match, before the near callback runs.
    dGeomSetCategoryBits(g, phys_classes[kind].category);
    dGeomSetCollideBits(g, phys_classes[kind].mask);
}

void phys_near_callback(void*, dGeomID o1, dGeomID o2)
{
    // Two bodiless geoms cannot move against each other, so the pair is dropped before any
    // collision test.
    if (!dGeomGetBody(o1) && !dGeomGetBody(o2))
        return;
    if (dGeomGetClass(o1) == dPlaneClass && dGeomGetClass(o2) == dPlaneClass)
        return;
    PhysKind k1 = phys_kind_of(o1);
    PhysKind k2 = phys_kind_of(o2);
    // Counted before testing, so collide_calls counts candidate pairs, and touching_pairs only
    // those that had contacts.
    ++phys_stats.collide_calls[k1][k2];
    dContact contacts[PHYS_MAX_CONTACTS];
    std::memset(contacts, 0, sizeof contacts);
    // dCollide fills only the dContactGeom part of each dContact; a stride of sizeof(dContact)
    // steps over the surface part. n is at most PHYS_MAX_CONTACTS.
    int n = dCollide(o1, o2, PHYS_MAX_CONTACTS, &contacts[0].geom, sizeof(dContact));
    if (n <= 0)
        return;
    ++phys_stats.touching_pairs;
    // The handler decides whether joints are made; a handler that makes none lets the two objects
    // pass through each other.
    contact_handlers[k1][k2](o1, o2, contacts, n);
}

// Stepping -------------------------------------------------------------------------

void phys_step()
{
    // Cleared before collision so it counts this step's contacts only.
    shield_hit_this_step = 0;
    if (!phys_contacts)
        phys_contacts = dJointGroupCreate(0);
    // Collide, step, empty, in that order: contact joints act only in the step they were made for
    // and would otherwise apply again in the next.
    dSpaceCollide(phys_space, nullptr, phys_near_callback);
    dWorldQuickStep(phys_world, PHYS_STEP);
    dJointGroupEmpty(phys_contacts);
    ++phys_stats.steps;
}

int phys_advance(uint32_t now_ms, void (*after_step)())
{
    // The first call only starts the clock; no time has passed yet, so no step runs.
    if (!step_clock.started) {
        step_clock = StepClock{true, now_ms, 0, now_ms};
        return 0;
    }
    // Unsigned difference: a clock that wrapped still moves forward.
    uint32_t elapsed = now_ms - step_clock.last_ms;
    step_clock.last_ms = now_ms;
    // Widened to 64 bits so that carry plus elapsed cannot overflow.
    uint64_t pending = uint64_t(step_clock.carry_ms) + elapsed;
    uint64_t due = pending / PHYS_STEP_MS;
    // After a long stall, PHYS_MAX_STEPS_PER_UPDATE steps run and the rest of the time, carry
    // included, is dropped. For steps of 10 ms with carry 4 and elapsed 27: pending 31, due 3, new
    // carry 1.
    if (due > PHYS_MAX_STEPS_PER_UPDATE) {
        due = PHYS_MAX_STEPS_PER_UPDATE;
        step_clock.carry_ms = 0;
    } else {
        step_clock.carry_ms = uint32_t(pending - due * PHYS_STEP_MS);
    }
    // Step i of this call ends due - 1 - i steps before now less the carry.
    uint32_t last_end = now_ms - step_clock.carry_ms;
    for (uint64_t i = 0; i < due; ++i) {
        // For steps of 10 ms with now 1000, carry 1 and due 3: last_end is 999, and the steps end
        // at 979, 989 and 999.
        step_clock.step_ms = last_end - uint32_t(due - 1 - i) * PHYS_STEP_MS;
        phys_step();
        if (after_step)
            after_step();
    }
    return int(due);
}

// The next phys_advance call only restarts the clock and runs no step.
void phys_clock_reset() { step_clock = StepClock{}; }

// From 0 up to just under 1; it is 0 after an update that hit the step cap.
float phys_step_fraction() { return float(step_clock.carry_ms) / float(PHYS_STEP_MS); }

uint32_t phys_step_ms() { return step_clock.step_ms; }

// The wrapper -------------------------------------------------------------------

dWorldID phys_world_create()
{
    dWorldID w = dWorldCreate();
    dWorldSetContactSurfaceLayer(w, PHYS_SURFACE_LAYER);
    dWorldSetQuickStepNumIterations(w, PHYS_QUICKSTEP_ITERATIONS);
    dWorldSetGravity(w, 0, PHYS_GRAVITY, 0);
    return w;
}

dGeomID phys_sphere_body(dWorldID world, dSpaceID space, float mass, float radius)
{
    dBodyID b = dBodyCreate(world);
    dMass m;
    // Mass comes from a sphere of the same radius; binding the geom to the body makes its position
    // follow the body.
    dMassSetSphereTotal(&m, mass, radius);
    dGeomID g = dCreateSphere(space, radius);
    dGeomSetBody(g, b);
    dBodySetMass(b, &m);
    return g;
}

// The world is not used: a box has no body and stays where it is placed.
dGeomID phys_box_geom(dWorldID, dSpaceID space, float lx, float ly, float lz)
{
    return dCreateBox(space, lx, ly, lz);
}

dGeomID phys_capsule_geom(dWorldID, dSpaceID space, float radius, float length)
{
    return dCreateCapsule(space, radius, length);
}

dGeomID phys_capsule_body(dWorldID world, dSpaceID space, float mass, float radius, float length)
{
    dBodyID b = dBodyCreate(world);
    dMass m;
    // 3 selects the z axis, the axis dCreateCapsule lays the capsule along.
    dMassSetCapsuleTotal(&m, mass, 3, radius, length);
    dGeomID g = dCreateCapsule(space, radius, length);
    dGeomSetBody(g, b);
    dBodySetMass(b, &m);
    return g;
}

// With factors 1, 1, 0, position, force and velocity keep their x and y and lose their z, pulling
// the object back into the z = 0 plane.
void phys_flatten(dGeomID g, float fx, float fy, float fz)
{
    const dReal* p = dGeomGetPosition(g);
    dGeomSetPosition(g, p[0] * fx, p[1] * fy, p[2] * fz);
    dBodyID b = dGeomGetBody(g);
    if (!b)
        return;
    const dReal* f = dBodyGetForce(b);
    dBodySetForce(b, f[0] * fx, f[1] * fy, f[2] * fz);
    const dReal* bp = dBodyGetPosition(b);
    dBodySetPosition(b, bp[0] * fx, bp[1] * fy, bp[2] * fz);
    const dReal* v = dBodyGetLinearVel(b);
    dBodySetLinearVel(b, v[0] * fx, v[1] * fy, v[2] * fz);
}

void phys_stop_body(dBodyID b)
{
    // Accumulated force and torque are cleared too, so nothing added earlier can move the body on
    // the next step.
    dBodySetAngularVel(b, 0, 0, 0);
    dBodySetForce(b, 0, 0, 0);
    dBodySetLinearVel(b, 0, 0, 0);
    dBodySetTorque(b, 0, 0, 0);
}

void phys_destroy(dWorldID, dSpaceID, dGeomID g)
{
    if (!g)
        return;
    // The body is fetched before the geom is destroyed, because it cannot be read afterwards.
    dBodyID b = dGeomGetBody(g);
    if (dSpaceID s = dGeomGetSpace(g))
        dSpaceRemove(s, g);
    dGeomDestroy(g);
    if (b)
        dBodyDestroy(b);
}

void phys_set_position(dGeomID g, float x, float y) { dGeomSetPosition(g, x, y, 0); }

Vec2 phys_get_position(dGeomID g)
{
    const dReal* p = dGeomGetPosition(g);
    return {float(p[0]), float(p[1])};
}

Vec2 phys_get_body_position(dBodyID b)
{
    const dReal* p = dBodyGetPosition(b);
    return {float(p[0]), float(p[1])};
}

void phys_set_velocity(dBodyID b, float vx, float vy) { dBodySetLinearVel(b, vx, vy, 0); }

Vec2 phys_get_velocity(dBodyID b)
{
    const dReal* v = dBodyGetLinearVel(b);
    return {float(v[0]), float(v[1])};
}

void phys_clamp_speed(dBodyID b, float lo, float hi)
{
    const dReal* v = dBodyGetLinearVel(b);
    // Speed counts all three axes, and only its length changes. Example: lo 200, hi 600, speed 800
    // gives k = 0.75. A speed within GEOM_EPSILON of 0 has no direction to scale and is left
    // alone.
    double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    double t = s < lo ? lo : s > hi ? hi : s;
    if (std::fabs(s) > GEOM_EPSILON && std::fabs(s - t) > GEOM_EPSILON) {
        double k = t / s;
        dBodySetLinearVel(b, v[0] * k, v[1] * k, v[2] * k);
    }
}

void phys_aim_velocity(dBodyID b, float x, float y)
{
    const dReal* v = dBodyGetLinearVel(b);
    // Keeps the current planar speed and points it at (x, y). Example: speed 500, body at (0, 0),
    // target (30, 40): len 50, velocity (300, 400). A target on the body gives zero velocity.
    double s = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    const dReal* p = dBodyGetPosition(b);
    double dx = x - p[0];
    double dy = y - p[1];
    double len = std::sqrt(dx * dx + dy * dy);
    if (len < GEOM_EPSILON)
        dx = dy = 0;
    else
        dx /= len, dy /= len;
    dBodySetLinearVel(b, dx * s, dy * s, 0);
}

void phys_sync_movie(dGeomID g, Movie* m)
{
    if (!g || !m)
        return;
    Vec2 p = phys_get_position(g);
    // Both pos and pos0 take the geom's current position.
    m->pos = m->pos0 = p;
}

void phys_launch(dBodyID b, float ix, float iy)
{
    dVector3 force;
    // dWorldImpulseToForce turns the impulse into the force that delivers it over one PHYS_STEP,
    // so the velocity change, impulse over mass, shows up after the next world step: with mass 1,
    // an impulse of 1700 adds 1700 px/s.
    dWorldImpulseToForce(phys_world, PHYS_STEP, ix, iy, 0, force);
    dBodyAddForce(b, force[0], force[1], force[2]);
}
