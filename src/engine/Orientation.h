// Where a game object is and how it moves: BasicOrientation (kind 1), DynamicOrientation
// (kind 2) with its move point. The water creatures' orientation derives from the dynamic one.
#pragma once

#include <cstdint>
#include <memory>

#include "base/MathUtil.h"
#include "base/PtrList.h"
#include "base/Vector2.h"
#include "engine/Kontena.h"
#include "platform/common/Win32Types.h"

class BasicGameObject;
class BasicTexture;
class DynamicOrientation;
class Physics_Base;

enum OrientationKind : std::int32_t {
    kOrientationNone = 0,
    kOrientationBasic = 1,
    kOrientationDynamic = 2,
    kOrientationWater = 3,
};

class BasicOrientation {
  public:
    BasicOrientation() = default;
    // Copies every field but the physics list, which starts empty.
    BasicOrientation(const BasicOrientation& other);
    BasicOrientation& operator=(const BasicOrientation&) = delete;

    virtual ~BasicOrientation();
    virtual void Reset();
    virtual void InitFromKontena(const KONTENA_BasicOrientation* container);
    virtual void Update(double dt);
    virtual std::int32_t PostUpdate();
    virtual void MoveTo(Vector2* point);
    virtual void SetPosition(Vector2* out, float x, float y);
    virtual void GetDrawPosition(Vector2* out);
    virtual float SetAngle(float degrees);
    virtual std::int32_t TurnToAngle(float degrees);
    virtual void SetScale(Vector2* out, Vector2* newScale);
    virtual void ApplyScale(Vector2* newScale);
    virtual float GetReach() { return 0.0f; }
    virtual void Attach(BasicGameObject* newOwner);

    // After a texture change: the top-left offset for the current texture.
    void ComputeOriginOffset(const BasicTexture* previous);
    std::int32_t TurnHeading(float degrees);
    void UpdateScaledSizes(const Vector2& s);

    std::int32_t IsPhysicsSettled() const;
    Physics_Base* FindPhysicsByAxis(std::uint8_t axis) const;
    void ClearPhysics();
    // Appends an element to the list, which owns it.
    Physics_Base* AddPhysics(Physics_Base* element);
    Physics_Base* AddFreeFall(std::uint8_t axis, float base, float g, float c);
    Physics_Base* AddBounceAndFreeFall(std::uint8_t axis, float base, float g, float c, float k1,
                                       float k2);
    Physics_Base* AddWaterMove(std::uint8_t axis, float base, float g, float c, float k1, float k2,
                               float duration, std::uint32_t drift);

    std::uint32_t kind = kOrientationBasic;
    Vector2 initialCentre{0.0f, 0.0f};
    Vector2 centre{0.0f, 0.0f};
    Vector2 baseSize{0.0f, 0.0f};
    Vector2 size{0.0f, 0.0f};
    Vector2 scale{1.0f, 1.0f};
    Vector2 spriteScaling{0.0f, 0.0f};
    float angle = 0.0f;
    std::int16_t angleLimit = 0;
    std::int16_t drawnAngle = 0;
    Vector2 heading{0.0f, 0.0f};
    Vector2 halfSize{0.0f, 0.0f};
    Vector2 topLeftOffset{0.0f, 0.0f};
    BasicGameObject* owner = nullptr;    // not owned
    BasicTexture* texture = nullptr;     // the owner's current texture, not owned
    std::uint32_t* stateBits = nullptr;  // the owner's state word
    PtrList physics;                     // Physics_Base*, owned
};

// A path record handed to SetPoints.
struct MovePathRecord {
    float x;
    float y;
    double duration;
};

class BasicMovePoint {
  public:
    explicit BasicMovePoint(std::int32_t type = 0);
    BasicMovePoint(const BasicMovePoint& other);  // deep copy of the arrays
    BasicMovePoint& operator=(const BasicMovePoint& other);
    virtual ~BasicMovePoint() = default;
    virtual std::int32_t Advance(double* dt, MovePathRecord* out);
    virtual std::int32_t GetPosition(Vector2* out);

    void SetPoints(std::uint32_t n, const MovePathRecord* records);
    void Clear();
    // 1 while segments remain; -1 when the path has ended (out: its last end and duration).
    std::int32_t NextSegment(MovePathRecord* out);
    // Fits the segment in progress to the orientation's speeds and turns it to face it.
    void PrepareSegment();

    std::int32_t type = 0;
    Vector2 start{0.0f, 0.0f};
    Vector2 end{0.0f, 0.0f};
    double segmentDuration = 0.0;
    double elapsed = 0.0;
    std::uint32_t capacity = 0;
    std::uint32_t count = 0;
    std::int32_t index = -1;
    std::unique_ptr<Vector2[]> points;    // capacity entries
    std::unique_ptr<double[]> durations;  // capacity entries
    EaseParams ease;
    Vector2 previousDisplacement{0.0f, 0.0f};
    // A segment that stands still was entered within the frame: the next position is its start.
    bool settle = false;
    DynamicOrientation* orientation = nullptr;  // not owned
};

class DynamicOrientation : public BasicOrientation {
  public:
    DynamicOrientation();
    DynamicOrientation(const DynamicOrientation& other);

    void Reset() override;
    void InitFromKontena(const KONTENA_BasicOrientation* container) override;
    void Attach(BasicGameObject* newOwner) override;
    float GetReach() override { return reach; }
    void Update(double dt) override;
    std::int32_t PostUpdate() override;
    void MoveTo(Vector2* point) override;
    void GetDrawPosition(Vector2* out) override;
    float SetAngle(float degrees) override;
    std::int32_t TurnToAngle(float degrees) override;
    void SetScale(Vector2* out, Vector2* newScale) override;
    void ApplyScale(Vector2* newScale) override;

    void SetSpeedFactor(float factor);
    void StartLinearMove(const Vector2* moveDirection);
    float FaceDirection(const Vector2* faceDirection, bool force);
    void SetQuadrant(const Vector2* v);
    void ApplyFlip(bool notify);
    void CheckHookShock();
    // True while a wait holds the orientation; when it ends, dt keeps the time left after it.
    bool RunWait(double* dt);

    float age = 0.0f;
    float waitElapsed = 0.0f;
    float waitDuration = 0.0f;
    Vector2 direction{1.0f, 0.0f};
    std::int32_t quadrant = -1;
    BasicMovePoint movePoint;
    float minSpeed = 0.0f;
    float baseMaxSpeed = 0.0f;
    float maxSpeed = 0.0f;
    Vector2 moveVector{0.0f, 0.0f};
    RECT bounds{0, 0, 0, 0};
    std::int16_t flipX = 0;
    std::int16_t flipY = 0;
    double wanderDurationMin = 0.0;
    double wanderDurationMax = 0.0;
    float reach = 0.0f;
    std::int32_t directionCount = 0;
    std::uint32_t lifeMeterOn = 0;
    float lifeMeter = 0.0f;

  private:
    // After a turn: the requested direction, the quadrant of the heading and the mirroring.
    void FollowTurn(float degrees);
    // Sizes just recomputed from the texture carry no mirroring yet.
    void RenegateFlippedAxes();
    void RunLifeMeter(double dt);
};

// A new orientation of the class for kind 1 to 3; null for any other kind.
BasicOrientation* NewOrientationOfKind(std::int32_t kind);

// Clamps each point into r (edges inside); the number of coordinates changed.
std::uint32_t ClampPointsToRect(std::uint32_t n, Vector2* points, const RECT* r);
// The same with r shrunk by margin on every side.
std::uint32_t ClampToRectWithMargin(std::uint32_t n, Vector2* points, const RECT* r,
                                    const Vector2* margin);

// The hook's absolute position, kept by the angler every frame.
extern Vector2 HookPosition;

// An x or y of exactly 99999.0 becomes a random value within WaterRect on that axis.
void ResolveRandomPosition(Vector2* position);
