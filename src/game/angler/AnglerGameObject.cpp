// The angler on the shore: its rod, line and bait, its movement by input, its turn, the bait's
// landing poses, its looks by catch level, the shock and the splash of the bait.
#include <cmath>

#include "base/MathUtil.h"
#include "engine/Buffer/BufferObject.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/Effect.h"
#include "engine/GameServices.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Sound/AudioManager.h"
#include "engine/Texture.h"
#include "game/angler/Angler.h"
#include "game/angler/AnglerParts.h"
#include "game/item/Item.h"

using namespace angler;

// Set in Init from the line texture's pivot. Until then its y is 0, and DrawLine draws nothing.
Vector2 LineSegmentSize{0.0f, 0.0f};

namespace {

// The sprite drawing's own conversion (engine Texture), so rod and bait turn with their pictures.
constexpr float kSpriteDegToRad = 0.017453292f;
// Pixels per second: the bait moves up and down at the first speed, the angler sideways at the
// second. A shock multiplies both by kShockedFactor.
constexpr float kBaitSpeed = 75.0f;
constexpr float kAnglerSpeed = 150.0f;
// Moving against the heading is slower: 150 × 0.45 = 67.5 pixels per second.
constexpr float kBackwardsFactor = 0.45f;
constexpr float kShockedFactor = 0.5f;
// The screen that GetAimPoint keeps the power meter inside.
constexpr RECT kScreenRect{0, 0, 640, 480};

// The bait's drawing offset from the rod tip for catch levels 0 to 4. Draw uses row 0 for any
// level above 4.
constexpr Vector2 kBaitDrawOffsets[5] = {{0, 0}, {0, 0}, {0, 5}, {-6, 25}, {-2, 55}};

struct BaitPose {
    float x;
    float y;
    float angle;
};
// One row per frame of landing animation kind 1 (this table) or kind 2 (the next). x and y place
// the bait within a 64×64 box around the angler's centre, and angle is in degrees.
constexpr BaitPose kBaitPoseTable1[11] = {{64, 63, 0},   {64, 64, 0},  {64, 62, 0},   {64, 64, 0},
                                          {64, 29, 10},  {64, 24, 20}, {64, 17, 30},  {41, 3, 40},
                                          {28, -15, 50}, {5, -29, 60}, {-45, -16, 70}};
constexpr BaitPose kBaitPoseTable2[7] = {{64, 63, 0},   {64, 64, 0},   {64, 48, 10}, {58, -2, 20},
                                         {35, -14, 30}, {38, -47, 40}, {26, -50, 50}};

Vector2 Add(const Vector2& a, const Vector2& b) {
    return Vector2{a.x + b.x, a.y + b.y};
}

// Without a texture there is no mirroring.
float FlipSign(const BasicTexture* texture, std::int32_t quadrant) {
    if (texture == nullptr) return 1.0f;
    return GetFlipSign(texture->xFlipAllowed != 0, texture->yFlipAllowed != 0, quadrant);
}

// The rod tip for an offset from the centre, mirrored and turned as the angler is drawn.
Vector2 RodTipFor(const PlayerGameObject& p, const Vector2& offset) {
    const BasicOrientation* o = p.orientation;
    const DynamicOrientation* d = DynamicOf(&p);
    Vector2 tip{offset.x, offset.y * FlipSign(p.currentTexture, d != nullptr ? d->quadrant : -1)};
    RotateVector2(tip, tip, o->angle * kSpriteDegToRad);
    return Add(tip, o->centre);
}

// Zero entries give a null array.
CommandEntry* NewCommands(std::uint32_t n) {
    return n > 0 ? new CommandEntry[n] : nullptr;
}

void PauseCommand(CommandEntry& e, BasicGameObject* target, std::uint32_t pause) {
    auto* c = new CS_ChangeGOPause;
    c->target = target;
    c->pause = pause;
    e.type = kCmdChangeGOPause;
    e.command = c;
}

void StateCommand(CommandEntry& e, BasicGameObject* target, std::uint32_t state) {
    auto* c = new CS_ChangeGOState;
    c->target = target;
    c->state = state;
    e.type = kCmdChangeGOState;
    e.command = c;
}

// The four direction flags of the input, or null.
const std::uint32_t* DirectionFlags() {
    return TheGameServices.inputFlags();
}

}  // namespace

namespace angler {

// Records which direction keys are down at the strike: bit d for button d. MoveByInput ignores
// those keys while hooked, and clears each bit once its key is released.
void NoteKeysHeldAtStrike(PlayerGameObject& p) {
    p.heldAtStrike = 0;
    const std::uint32_t* flags = DirectionFlags();
    if (flags == nullptr) return;
    for (std::int32_t d = kButtonUp; d <= kButtonLeft; ++d) {
        if (flags[d] != 0) p.heldAtStrike |= static_cast<std::uint8_t>(1u << d);
    }
}

// Drops the texture's commands and gives it a new array: unpause the angler, put the angler back
// to its default state and, when a bait is given, put the bait back to its default state too. The
// array and the commands are handed to the texture.
void SetUnpauseCommands(AnimationTexture* texture, BasicGameObject* angler, BasicGameObject* bait) {
    if (texture == nullptr) return;
    texture->DropCommands();
    const std::uint32_t n = bait != nullptr ? 3 : 2;
    CommandEntry* entries = NewCommands(n);
    PauseCommand(entries[0], angler, 0);
    StateCommand(entries[1], angler, kStateDefault);
    if (bait != nullptr) StateCommand(entries[2], bait, kStateDefault);
    texture->commands = entries;
    texture->commandCount = n;
}

// Replaces the texture's commands with one bite-back command aimed at the biter.
void SetBiteBackCommand(AnimationTexture* texture, WaterOrientation* biter) {
    if (texture == nullptr) return;
    texture->DropCommands();
    CommandEntry* entries = NewCommands(1);
    auto* c = new CS_WO_BiteToMoveBack;
    c->target = biter;
    entries[0].type = kCmdBiteToMoveBack;
    entries[0].command = c;
    texture->commands = entries;
    texture->commandCount = 1;
}

}  // namespace angler

// --- the virtual slots

void AnglerGameObject::Update(double dt) {
    // Advances the angler's and the bait's textures, then times the shock. Example: with a
    // duration of 2 and steps of 0.5, StopShock runs on the fourth update.
    if (currentTexture != nullptr) currentTexture->Update(dt);
    if (bait != nullptr && bait->currentTexture != nullptr) bait->currentTexture->Update(dt);
    if (shockActive != 0) {
        shockElapsed += static_cast<float>(dt);
        if (shockElapsed >= shockDuration) StopShock();
    }
}

// The line is drawn only when not busy, and a held item hides the bait. While busy (landing), the
// bait is drawn at its own orientation, where OnAnimIndexEvent placed it. Otherwise it is drawn at
// the rod tip, shifted by its catch level's offset.
void AnglerGameObject::Draw() {
    BasicGameObject::Draw();
    if (busy == 0) DrawLine();
    if (heldItem != nullptr || bait == nullptr || bait->currentTexture == nullptr) return;
    if (busy != 0) {
        bait->currentTexture->Draw(bait->orientation, bait, nullptr);
        return;
    }
    const std::uint32_t level = catchLevel <= 4 ? catchLevel : 0;
    const Vector2 at = Add(rodTip, kBaitDrawOffsets[level]);
    bait->currentTexture->Draw(bait->orientation, bait, &at);
}

std::int32_t AnglerGameObject::Init(GameObjectManager* owner) {
    BasicGameObject::Init(owner);
    if (line != nullptr) line->Init(owner);
    // The rod tip's x is the angler's left edge plus the bait's initial centre and top-left
    // offset; its y is the angler's bottom edge. The bait's centre is then zeroed, because from
    // here on it is an offset from the rod tip (HookPosition = rodTip + centre). The default
    // offset is one pixel left of the current one.
    if (orientation != nullptr && bait != nullptr && bait->orientation != nullptr) {
        const Vector2 c = orientation->centre;
        const Vector2 size = orientation->baseSize;
        BasicOrientation* b = bait->orientation;
        const Vector2 tipFromLeft = Add(b->initialCentre, b->topLeftOffset);
        rodTip = Vector2{c.x - size.x * 0.5f + tipFromLeft.x, c.y + size.y * 0.5f};
        b->centre = b->initialCentre = Vector2{0.0f, 0.0f};
        currentRodOffset = Vector2{rodTip.x - c.x, rodTip.y - c.y};
        defaultRodOffset = Vector2{currentRodOffset.x - 1.0f, currentRodOffset.y};
    }
    InitRodOffsets();
    // Restarts the second looks, which SetState and ChangeState use from catch level 3.
    for (PtrListNode* n = secondTextures.Head(); n != nullptr; n = n->next) {
        auto* t = reinterpret_cast<BasicTexture*>(n->value);
        if (auto* flip = dynamic_cast<FlipTexture*>(t)) {
            flip->Restart(this);
        } else if (auto* ev = dynamic_cast<AnimIndexEventTexture*>(t)) {
            ev->Restart(this);
        } else if (auto* anim = dynamic_cast<AnimationTexture*>(t)) {
            anim->Restart();
        }
    }
    if (line != nullptr && line->currentTexture != nullptr) {
        const Vector2& pivot = line->currentTexture->pivot;
        LineSegmentSize = Vector2{2.0f * pivot.x, 2.0f * pivot.y};
    }
    itemButtonHeld = 0;
    if (bait != nullptr) bait->Init(owner);
    return 1;
}

// reselectOnce forces exactly one reselection even when the state bits are unchanged;
// SetCatchLevel sets it at the growth. Below catch level 3 no second texture list is passed.
std::int32_t AnglerGameObject::SetState(std::uint32_t bits, PtrList*, std::uint32_t onlyIfNew) {
    if (reselectOnce != 0) {
        onlyIfNew = 0;
        reselectOnce = 0;
    }
    return BasicGameObject::SetState(bits, catchLevel < 3 ? nullptr : &secondTextures, onlyIfNew);
}

std::int32_t AnglerGameObject::ChangeState(std::uint32_t clearMask, std::uint32_t setBits, PtrList*,
                                           std::uint32_t onlyIfNew) {
    if (reselectOnce != 0) {
        onlyIfNew = 0;
        reselectOnce = 0;
    }
    return BasicGameObject::ChangeState(clearMask, setBits,
                                        catchLevel < 3 ? nullptr : &secondTextures, onlyIfNew);
}

// A frame of 0 or more moves the rod tip to that frame's offset. A negative frame ends a turn: the
// turn bits are cleared, the quadrant and flip follow the move vector, and the rod tip takes the
// default offset. Hooked or not, the hook follows the tip, and any running strike ends.
void AnglerGameObject::OnTextureEvent(BasicTexture* texture, std::int32_t frame, std::int32_t,
                                      std::uint32_t) {
    if (frame >= 0) {
        UpdateRodTip(frame);
    } else if (DynamicOrientation* d = DynamicOf(this)) {
        const auto* flip = dynamic_cast<const FlipTexture*>(texture);
        if (frame == -2 && (flip == nullptr || flip->halfWay == 0)) {
            // Stopped before half-way: the angler faces where it faced before.
            d->moveVector = Vector2{-d->moveVector.x, -d->moveVector.y};
            const auto a = static_cast<float>(
                FullAngleBetweenVectors2(Vector2{1.0f, 0.0f}, d->moveVector) * 57.2957763671875);
            d->TurnHeading(a);
            d->angle = a;
            d->movePoint.start = d->movePoint.end = d->centre;
            if (d->movePoint.points && d->movePoint.index >= 0 &&
                static_cast<std::uint32_t>(d->movePoint.index) < d->movePoint.capacity) {
                d->movePoint.points[d->movePoint.index] = d->centre;
            }
        }
        ChangeState(kStateFlipTurnMask, 0, nullptr, 1);
        d->SetQuadrant(&d->moveVector);
        d->ApplyFlip(false);
        UpdateRodTip(frame);
    }
    if (bait != nullptr) HookPosition = Add(rodTip, bait->orientation->centre);
    if (hooked != 0) FinishReeling(0);
}

// Frame −1 ends a landing: the bait goes back to the tip at angle 0 with an angle limit of 180,
// busy is cleared, and the bait's colour and speed are restored. For the other frames, the pose
// for that frame places the bait around the angler.
void AnglerGameObject::OnAnimIndexEvent(std::int32_t kind, std::int32_t frame) {
    if (bait == nullptr || bait->orientation == nullptr || orientation == nullptr) return;
    BasicOrientation* b = bait->orientation;
    if (frame == -1) {
        b->centre = Vector2{0.0f, 0.0f};
        b->SetAngle(0.0f);
        b->angleLimit = 180;
        busy = 0;
        if (BasicTexture* t = bait->currentTexture) {
            t->colour = Colour4{1.0f, 1.0f, 1.0f, 1.0f};
            // A landed dead fish left its look frozen.
            if (auto* anim = dynamic_cast<AnimationTexture*>(t)) anim->SetSpeedFactor(1.0f);
        }
        return;
    }
    if (frame == 0) {
        b->centre = Vector2{0.0f, 0.0f};
        b->angleLimit = 0;
    }
    const BaitPose* table = nullptr;
    std::int32_t count = 0;
    if (kind == 1) {
        table = kBaitPoseTable1;
        count = 11;
    } else if (kind == 2) {
        table = kBaitPoseTable2;
        count = 7;
    }
    if (table == nullptr || frame < 0) return;
    // A frame past the table uses its last row. Example: frame 9 of kind 2 uses row 6.
    BaitPose pose = table[frame < count ? frame : count - 1];  // a longer animation keeps the last
    // Facing left mirrors the pose. Example: (41, 3, 40) becomes x 23 and angle −40, so the bait's
    // centre is (c.x − 9, c.y − 29).
    if (orientation->heading.x < 0.0f) {
        pose.x = 64.0f - pose.x;
        pose.angle = -pose.angle;
    }
    const Vector2& c = orientation->centre;
    b->centre = Vector2{c.x - 32.0f + pose.x, c.y - 32.0f + pose.y};
    b->SetAngle(pose.angle);
}

// --- movement

std::int32_t PlayerGameObject::UpdateMovement(double dt) {
    std::int32_t moved = 0;
    std::uint32_t baitMoved = 0;
    std::uint32_t anglerMoved = 0;
    // There is no input while paused, landing or busy. Even then, the hook and any held item still
    // follow below.
    if (paused == 0 && (stateBits & kStateLandingMask) == 0 && busy == 0) {
        moved = MoveByInput(dt, &baitMoved, &anglerMoved);
        if (baitMoved != 0) {
            CheckBaitSplash();
        } else if ((stateBits & kStateReeling) != 0) {
            // If the bait did not move, the reeling look is dropped.
            SetStateBit1000(0);
        }
        // Not while turning: the pickup's strike would end the turn, and the turn the strike.
        if (itemButtonHeld != 0 && meterFlags == 0 && catchLevel == 0 && hooked == 0 &&
            heldItem == nullptr && baitInWater != 0 && CanAct() != 0) {
            if (BasicItem* item = FindItemNearHook()) PickUpItem(item);
        }
        if (moved != 0 && paused == 0 && !IsTurning(*this) && orientation != nullptr) {
            rodTip = RodTipFor(*this, currentRodOffset);
        }
    }
    if (bait != nullptr && bait->orientation != nullptr) {
        HookPosition = Add(rodTip, bait->orientation->centre);
    }
    if (heldItem != nullptr && heldItem->orientation != nullptr) {
        heldItem->orientation->centre = HookPosition;
    }
    // When the angler moves while meter 1 is shown, the meter follows it.
    if (anglerMoved != 0 && (meterFlags & 1) != 0) {
        Vector2 at{};
        std::int32_t side = 1;
        GetAimPoint(&at, &side, &ThePowerMeterPair.meter1);
        ThePowerMeterPair.meter1.Move(&at, static_cast<std::int8_t>(side));
    }
    return moved;
}

// Each frame, the first pressed up or down key moves the bait and the first pressed right or left
// key moves the angler. Each new position is clamped to its bounds before it is set. Example: dt
// 0.02 moves the bait 1.5 pixels and the angler 3 pixels, or 1.35 pixels backwards.
std::int32_t PlayerGameObject::MoveByInput(double dt, std::uint32_t* baitMoved,
                                           std::uint32_t* anglerMoved) {
    *baitMoved = 0;
    *anglerMoved = 0;
    if (dt == 0.0) return 0;
    if (orientation == nullptr || bait == nullptr || bait->orientation == nullptr) return 0;
    const std::uint32_t* flags = DirectionFlags();
    if (flags == nullptr) return 0;
    Vector2 baitAt = bait->orientation->centre;
    Vector2 anglerAt = orientation->centre;
    std::int32_t result = 0;
    const auto step = static_cast<float>(dt);
    for (std::int32_t d = kButtonUp; d <= kButtonLeft; ++d) {
        const auto bit = static_cast<std::uint8_t>(1u << d);
        if (flags[d] == 0) {
            heldAtStrike &= static_cast<std::uint8_t>(~bit);
            continue;
        }
        // While hooked, the first newly pressed key ends the strike: up with −1, any other key
        // with 0. Movement stops for this frame.
        if (hooked != 0) {
            // A key held from before the bite is not an answer to it.
            if ((heldAtStrike & bit) != 0) continue;
            FinishReeling(d == kButtonUp ? -1 : 0);
            return result;
        }
        const float slow = shockActive != 0 ? kShockedFactor : 1.0f;
        if (d == kButtonUp || d == kButtonDown) {
            if (*baitMoved != 0) continue;
            // Moving the bait while carrying a catch switches to the reeling look, except during a
            // turn.
            if (!IsTurning(*this) && catchLevel != 0 && (stateBits & kStateReeling) == 0) {
                ChangeState(0xF000, kStateReeling, nullptr, 1);
            }
            const float dy = step * kBaitSpeed * slow;
            baitAt.y += d == kButtonUp ? -dy : dy;
            *baitMoved = 1;
        } else {
            if (*anglerMoved != 0 || IsTurning(*this)) continue;
            const float heading = orientation->heading.x;
            // Pressing against the heading moves the angler backwards, at the reduced factor.
            const bool backwards = d == kButtonRight ? heading < 0.0f : heading > 0.0f;
            const float dx = step * kAnglerSpeed * slow * (backwards ? kBackwardsFactor : 1.0f);
            anglerAt.x += d == kButtonRight ? dx : -dx;
            *anglerMoved = 1;
        }
        result = 1;
    }
    if (*baitMoved != 0) {
        if (DynamicOrientation* b = DynamicOf(bait)) {
            ClampToRectWithMargin(1, &baitAt, &b->bounds, &b->halfSize);
        }
        bait->orientation->SetPosition(nullptr, baitAt.x, baitAt.y);
    }
    if (*anglerMoved != 0) {
        if (DynamicOrientation* a = DynamicOf(this)) {
            ClampToRectWithMargin(1, &anglerAt, &a->bounds, &a->halfSize);
        }
        orientation->SetPosition(nullptr, anglerAt.x, anglerAt.y);
    }
    return result;
}

void PlayerGameObject::OnActionButton(ButtonIndex action) {
    // No action is taken while paused, landing or busy.
    if (paused != 0 || (stateBits & kStateLandingMask) != 0 || busy != 0) return;
    switch (action) {
        case kButtonTurn: {
            if (IsTurning(*this)) return;
            if (hooked != 0) {
                FinishReeling(0);
                return;
            }
            DynamicOrientation* d = DynamicOf(this);
            if (d == nullptr) return;
            // The turn reverses only the x of the direction.
            const Vector2 back{-d->direction.x, d->direction.y};
            d->StartLinearMove(&back);
            stateBits &= ~0xF0u;
            // The angler turns on the spot: its move point goes nowhere.
            if (d->movePoint.points && d->movePoint.capacity >= 2) {
                d->movePoint.points[0] = d->movePoint.points[1] = Vector2{0.0f, 0.0f};
            }
            d->movePoint.segmentDuration = 0.0;
            return;
        }
        case kButtonLand:
            // Landing needs the bait out of the water and no turn in progress. It lands a chain
            // first, then a held item, then a dead fish near the hook.
            if (baitInWater != 0 || IsTurning(*this)) return;
            if (catchLevel != 0) {
                LandChain();
            } else if (heldItem != nullptr) {
                LandHeldItem();
            } else if (hooked == 0) {
                BasicGameObject* dead = FindDeadFishNearHook();
                if (dead == nullptr) return;
                hookedObject = dead;
                // The dead fish stops moving and is paused. It is the hooked object only for the
                // length of LandDeadFish.
                if (dead->orientation != nullptr) dead->orientation->ClearPhysics();
                dead->paused = 1;
                LandDeadFish();
                hookedObject = nullptr;
            }
            return;
        case kButtonDischarge:
            FireEBallItems();
            return;
        default:
            return;
    }
}

// --- rod, line and bait

void PlayerGameObject::InitRodOffsets() {
    // One rod offset per frame of the rod animation, sweeping x from 32 to −32 at a y of 32.
    static constexpr Vector2 kOffsets[7] = {{32, 32},  {24, 32},  {10, 32}, {0, 32},
                                            {-10, 32}, {-24, 32}, {-32, 32}};
    for (int i = 0; i < 7; ++i) rodOffsets[i] = kOffsets[i];
}

void PlayerGameObject::UpdateRodTip(std::int32_t frame) {
    if (orientation == nullptr) return;
    if (frame >= 0) {
        // Frames past 6 use the last offset. A negative frame uses the default offset.
        currentRodOffset = rodOffsets[frame < 7 ? frame : 6];
    } else {
        currentRodOffset = defaultRodOffset;
    }
    const float rotation = currentTexture != nullptr ? currentTexture->rotationOffset : 0.0f;
    // The drawn angle plus the texture's rotation offset turn the tip with the picture. The facing
    // vector's quadrant chooses the mirroring.
    const float a = (static_cast<float>(orientation->drawnAngle) + rotation) * kSpriteDegToRad;
    Vector2 facing{};
    RotateVector2(facing, Vector2{1.0f, 0.0f}, a);
    Vector2 tip{currentRodOffset.x,
                currentRodOffset.y * FlipSign(currentTexture, GetQuadrant(facing))};
    RotateVector2(tip, tip, a);
    rodTip = Add(tip, orientation->centre);
}

void PlayerGameObject::ResetBaitToRodTip() {
    if (orientation == nullptr || bait == nullptr || bait->orientation == nullptr) return;
    bait->orientation->centre = Vector2{0.0f, 0.0f};
    currentRodOffset = defaultRodOffset;
    rodTip = RodTipFor(*this, currentRodOffset);
    HookPosition = rodTip;
    // Reuses the end of a landing to reset the bait's pose, colour and busy flag.
    OnAnimIndexEvent(1, -1);
    if (DynamicOrientation* b = DynamicOf(bait)) {
        b->movePoint.end = b->centre;
        b->movePoint.segmentDuration = 0.0;
    }
    // Back at the tip the bait is out of the water: the next lowering splashes.
    baitInWater = 0;
}

void PlayerGameObject::DrawLine() {
    if (line == nullptr || line->currentTexture == nullptr || bait == nullptr ||
        bait->orientation == nullptr) {
        return;
    }
    const float segment = LineSegmentSize.y;
    if (!(segment > 0.0f)) return;
    // Whole segments from the tip down to the bait. Example: the bait 100 below the tip with
    // 16-pixel segments draws 6 segments, at 0 to 80 below the tip. A bait above the tip draws
    // none.
    const auto n = static_cast<std::int32_t>(std::trunc(bait->orientation->centre.y / segment));
    for (std::int32_t i = 0; i < n; ++i) {
        const Vector2 at{rodTip.x, rodTip.y + static_cast<float>(i) * segment};
        line->currentTexture->Draw(line->orientation, line, &at);
    }
}

void PlayerGameObject::SetCatchLevel(std::uint32_t level) {
    if (!IsTurning(*this) && catchLevel != 0 && (stateBits & kStateReeling) != 0) {
        ChangeState(0xF000, 0, nullptr, 1);
    }
    if (bait != nullptr) {
        // The bait's look bits go in the 0xF0000 nibble; a hard stage moves them 8 bits up, into
        // 0x0F000000.
        std::uint32_t bits = LevelBit(0x10000, level);
        std::uint32_t mask = 0xF0000;
        if (IsHardStage()) {
            bits <<= 8;
            mask = 0x0F000000;
        }
        bait->ChangeState(mask, bits, nullptr, 1);
    }
    // Reaching level 3 switches the angler to the growth look. An animated look pauses the angler
    // until its commands unpause it; any other look clears the state bits at once.
    if (catchLevel < 3 && level >= 3) {
        // The chain becomes large: the angler grows into its second look, paused meanwhile.
        ChangeState(0xF000, kStateGrowth, nullptr, 1);
        reselectOnce = 1;
        if (auto* anim = dynamic_cast<AnimationTexture*>(currentTexture)) {
            paused = 1;
            SetUnpauseCommands(anim, this, nullptr);
        } else {
            ChangeState(0xF000, 0, nullptr, 1);
        }
    }
    catchLevel = level;
    if (bait != nullptr && bait->orientation != nullptr && bait->currentTexture != nullptr) {
        const Vector2& pivot = bait->currentTexture->pivot;
        // The pivot is taken as the bait picture's centre, so the size is twice the pivot.
        bait->orientation->topLeftOffset = Vector2{-pivot.x, -pivot.y};
        bait->orientation->size = Vector2{2.0f * pivot.x, 2.0f * pivot.y};
    }
}

std::int32_t PlayerGameObject::SetBaitState(std::uint32_t bits, PtrList* list,
                                            std::uint32_t onlyIfNew) {
    if (bait == nullptr) return -1;
    // On a hard stage, bits in 0xF00 move up 4 and bits in 0xF0000 move up 8, and only those bits
    // are kept. Example: 0x200 becomes 0x2000. Other bits pass unchanged.
    if (IsHardStage()) {
        if ((bits & 0xF00) != 0) {
            bits = (bits & 0xF00) << 4;
        } else if ((bits & 0xF0000) != 0) {
            bits = (bits & 0xF0000) << 8;
        }
    }
    return bait->SetState(bits, list, onlyIfNew);
}

std::uint32_t PlayerGameObject::CanHookFish(WaterOrientation* biter) {
    // The hook must be below the water line (a larger y) and the angler unpaused. A null biter or
    // an enemy is accepted. A fish is accepted only without a held item and at exactly one level
    // above the catch level, so catch level 2 hooks only level 3 fish.
    if (HookPosition.y <= WaterLineY || paused != 0) return 0;
    if (biter == nullptr || biter->waterKind != kWaterObjectFish) return 1;
    if (heldItem != nullptr) return 0;
    return catchLevel + 1 == biter->level ? 1 : 0;
}

std::uint32_t PlayerGameObject::CanAct() {
    if ((stateBits & kStateStraightMove) != 0) return 0;
    if (bait != nullptr && (bait->stateBits & kStateStraightMove) != 0) return 0;
    return IsTurning(*this) ? 0 : 1;
}

void PlayerGameObject::SetStateBit1000(std::int32_t on) {
    // Ignored while turning or at catch level 0. The state changes only when the reeling bit
    // differs from `on`.
    if (IsTurning(*this) || catchLevel == 0) return;
    const bool set = (stateBits & kStateReeling) != 0;
    if (on != 0 && !set) {
        ChangeState(0xF000, kStateReeling, nullptr, 1);
    } else if (on == 0 && set) {
        ChangeState(0xF000, 0, nullptr, 1);
    }
}

void PlayerGameObject::GetAimPoint(Vector2* position, std::int32_t* side, PowerMeterObject* meter) {
    if (position == nullptr || side == nullptr || meter == nullptr) return;
    // Meter 2 is anchored at the hook and measured by the bait's size; any other meter uses the
    // angler's centre and size.
    const BasicOrientation* o =
        meter->meterId == 2 && bait != nullptr ? bait->orientation : orientation;
    if (o == nullptr) return;
    const Vector2 anchor = meter->meterId == 2 ? HookPosition : o->centre;
    const float w = o->size.x;
    const float h = o->size.y;
    const auto s = static_cast<float>(meter->side);
    *position = Vector2{anchor.x + s * w * 0.5f + s * 20.0f, anchor.y - h * 0.5f};
    const float span = std::trunc(w) + 20.0f;
    const float indicator = PMTriangleSize.x;
    if (s > 0 && position->x + indicator + PowerMeterWidth > kScreenRect.right) {
        position->x -= 2.0f * span;
        *side = -1;
    } else if (s < 0 && position->x - PowerMeterWidth - indicator < kScreenRect.left) {
        position->x += 2.0f * span;
        *side = 1;
    } else {
        *side = meter->side;
    }
}

// Update ends the shock once its duration has passed. MoveByInput applies the shock slowdown while
// shockActive is set.
void PlayerGameObject::StartShock(float speedFactor, float duration) {
    if (DynamicOrientation* d = DynamicOf(this)) d->SetSpeedFactor(speedFactor);
    shockDuration = duration;
    shockElapsed = 0.0f;
    shockActive = 1;
    shockFlash = TheEffectManager.StartElectricFlash(this);
}

void PlayerGameObject::StopShock() {
    // Reset calls this whether or not a shock is running. Without a flash, no effect is removed.
    if (DynamicOrientation* d = DynamicOf(this)) d->SetSpeedFactor(1.0f);
    shockElapsed = shockDuration = 0.0f;
    shockActive = 0;
    if (shockFlash != nullptr) TheEffectManager.RemoveEffect(shockFlash);
    shockFlash = nullptr;
}

void PlayerGameObject::CheckBaitSplash() {
    if (bait == nullptr || bait->orientation == nullptr) return;
    const float y = bait->orientation->centre.y;
    // A splash and a sound play each time the bait's offset crosses y = 0, in either direction,
    // and baitInWater flips with it.
    if ((baitInWater == 0 && y > 0.0f) || (baitInWater != 0 && y <= 0.0f)) {
        SpawnWaterSplash(&HookPosition);
        TheAudioManager.PlaySplashSound(static_cast<std::int32_t>(catchLevel));
        baitInWater = baitInWater == 0 ? 1 : 0;
    }
}

void SpawnWaterSplash(const Vector2* position) {
    if (position == nullptr) return;
    // Builds a 128×128 object with one animated texture centred on its pivot. Init runs after the
    // object joins the stage manager, and the current texture is set after Init. The splash is
    // placed at the given x on the water line, then handed to the effect manager to fade.
    auto* splash = new BasicGameObject;
    auto* o = new BasicOrientation;
    o->baseSize = o->size = Vector2{128.0f, 128.0f};
    o->halfSize = Vector2{64.0f, 64.0f};
    o->topLeftOffset = Vector2{-64.0f, -64.0f};
    o->scale = Vector2{1.0f, 1.0f};
    splash->orientation = o;
    splash->orientationKind = kOrientationBasic;
    auto k = NewTextureKontena(kTextureAnimation);
    k->pivot = Vector2{64.0f, 64.0f};
    k->hasTaiouState = 1;
    k->taiouState = kStateDefault;
    k->colourMode = 1;
    k->colour = 0xFFFFFFFFu;
    BasicTexture* t = splash->AddTexture(kTextureAnimation, nullptr);
    t->InitFromKontena(k.get());
    t->SetTexture("WaterSplash.bmp");
    splash->textureCount = 1;
    TheStageObjectManager.Append(splash);
    splash->Init(&TheStageObjectManager);
    splash->currentTexture = t;
    o->texture = t;
    o->SetPosition(nullptr, position->x, WaterLineY);
    TheEffectManager.StartSplashFade(splash);
}

void PlayerGameObject::Reset() {
    // Clears every catch, strike and item field, reruns the base Init and resets the orientation.
    // The rod tip and hook are recomputed last, from the reset orientation.
    ResetBaitToRodTip();
    catchLevel = 0;
    hooked = 0;
    meterFlags = 0;
    chargingSlot = 0;
    baitInWater = 0;
    reselectOnce = 0;
    for (std::uint32_t& c : chainCounts) c = 0;
    busy = 0;
    itemButtonHeld = 0;
    itemOnHook = 0;
    heldAtStrike = 0;
    hookedObject = nullptr;
    heldItem = nullptr;
    for (float& m : chainMultipliers) m = 1.0f;
    BasicGameObject::Init(manager);
    if (bait != nullptr) bait->SetState(kStateDefault, nullptr, 1);
    if (orientation != nullptr) orientation->Reset();
    StopShock();
    // The orientation is back at its start: so are the rod tip and the hook.
    if (orientation != nullptr && bait != nullptr && bait->orientation != nullptr) {
        rodTip = RodTipFor(*this, currentRodOffset);
        HookPosition = Add(rodTip, bait->orientation->centre);
    }
}

void PlayerGameObject::EndStrikeQuietly() {
    // Does nothing unless hooked. Otherwise it clears meter 2 and its flag (bit 2), ending the
    // strike without calling FinishReeling.
    if (hooked == 0) return;
    ThePowerMeterPair.meter2.Reset();
    meterFlags &= static_cast<std::uint8_t>(~2u);
    hooked = 0;
    itemOnHook = 0;
    hookedObject = nullptr;
}
