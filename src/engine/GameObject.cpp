// The game object: its parts, state bits, effect values, children and lifetime.
#include "engine/GameObject.h"

#include <cstring>
#include <typeinfo>

#include "engine/GameState.h"
#include "engine/Orientation.h"
#include "engine/Texture.h"
#include "engine/WaterOrientation.h"

namespace {

// List nodes hold pointers as integers, pushed as uintptr_t by AddTexture and AddChild. These two
// helpers turn them back into pointers.
BasicTexture* TextureOf(const PtrListNode* n) {
    return reinterpret_cast<BasicTexture*>(n->value);
}

BasicGameObject* ObjectOf(const PtrListNode* n) {
    return reinterpret_cast<BasicGameObject*>(n->value);
}

// Copies only when the source's dynamic type is exactly T, so a derived state is never cut down to
// T. Any other type gives null.
template <typename T>
T* CopyIfExactly(const BasicGameState* source) {
    if (typeid(*source) != typeid(T)) return nullptr;
    return new T(static_cast<const T&>(*source));
}

}  // namespace

BasicGameObject::BasicGameObject() : objectName{}, templateFileName{} {}

// Names are copied whole and then forced to end with a terminator. The cloned orientation's
// texture pointer is cleared because it pointed into the source's textures. At most textureCount
// textures are copied, each as a new texture of the same type. Children are deep-copied
// recursively. The closing Init call resets the copied paused, flipTurnAxes and stateBits,
// re-picks a texture and restarts the textures.
BasicGameObject::BasicGameObject(const BasicGameObject& s) : BasicGameObject() {
    std::memcpy(objectName, s.objectName, sizeof objectName);
    std::memcpy(templateFileName, s.templateFileName, sizeof templateFileName);
    objectName[sizeof objectName - 1] = '\0';
    templateFileName[sizeof templateFileName - 1] = '\0';
    category = s.category;
    typeId = s.typeId;
    orientationKind = s.orientationKind;
    if (s.orientation != nullptr) {
        CloneOrientationByKind(&orientation, s.orientation, orientationKind);
        if (orientation != nullptr) orientation->texture = nullptr;  // set by the selection
    }
    textureCount = s.textureCount;
    std::uint32_t copied = 0;
    for (PtrListNode* n = s.textures.Head(); n != nullptr && copied < textureCount;
         n = n->next, ++copied) {
        const BasicTexture* from = TextureOf(n);
        BasicTexture* to = AddTexture(static_cast<std::int32_t>(from->textureType), &textures);
        if (to != nullptr) CloneTextureByKind(to, from, from->textureType);
    }
    gameStateKind = s.gameStateKind;
    if (s.gameState != nullptr) CloneGameStateByKind(&gameState, s.gameState, gameStateKind);
    stateBits = s.stateBits;
    manager = s.manager;
    paused = s.paused;
    effectBits = s.effectBits;
    positionWriteBack = s.positionWriteBack;
    effectPosition = s.effectPosition;
    effectScale = s.effectScale;
    effectRolling = s.effectRolling;
    effectColour = s.effectColour;
    flipTurnAxes = s.flipTurnAxes;
    busy = s.busy;
    for (PtrListNode* n = s.children.Head(); n != nullptr; n = n->next) {
        AddChild(new BasicGameObject(*ObjectOf(n)));
    }
    BasicGameObject::Init(manager);
}

BasicGameObject::~BasicGameObject() {
    BasicGameObject::ReleaseComponents();
}

// The orientation's texture link is cleared before anything is deleted. currentTexture is dropped
// because it pointed into textures. Each child is deleted, which releases that child's own parts
// in turn.
void BasicGameObject::ReleaseComponents() {
    if (orientation != nullptr) orientation->texture = nullptr;
    delete orientation;
    orientation = nullptr;
    delete gameState;
    gameState = nullptr;
    currentTexture = nullptr;
    for (PtrListNode* n = textures.Head(); n != nullptr; n = n->next) delete TextureOf(n);
    textures.Clear();
    for (PtrListNode* n = children.Head(); n != nullptr; n = n->next) delete ObjectOf(n);
    children.Clear();
}

// The texture keeps animating while paused; only the orientation stops. Children are always
// updated.
void BasicGameObject::Update(double dt) {
    if (currentTexture != nullptr) currentTexture->Update(dt);
    if (orientation != nullptr && paused == 0) orientation->Update(dt);
    for (PtrListNode* n = children.Head(); n != nullptr; n = n->next) ObjectOf(n)->Update(dt);
}

// The result comes from this object's own orientation alone, and is 0 when paused or when there is
// no orientation. The children's results are discarded.
std::int32_t BasicGameObject::PostUpdate() {
    std::int32_t result = 0;
    if (orientation != nullptr && paused == 0) result = orientation->PostUpdate();
    for (PtrListNode* n = children.Head(); n != nullptr; n = n->next) ObjectOf(n)->PostUpdate();
    return result;
}

// A removed object draws neither itself nor its children. Each child's texture is drawn with the
// parent's centre, or (0,0) when the parent has no orientation. A child's own children are not
// drawn here.
void BasicGameObject::Draw() {
    if (stateBits == kStateRemove) return;
    if (currentTexture != nullptr) currentTexture->Draw(orientation, this, nullptr);
    const Vector2 parentCentre = orientation != nullptr ? orientation->centre : Vector2{0, 0};
    for (PtrListNode* n = children.Head(); n != nullptr; n = n->next) {
        BasicGameObject* child = ObjectOf(n);
        if (child->currentTexture == nullptr) continue;
        child->currentTexture->Draw(child->orientation, child, &parentCentre);
    }
}

// SetState is called with onlyIfNew 1, so a texture that already matches the default state is
// kept. Its result is ignored: even a water object with no textures, which marks itself removed,
// still gets 1. flipTurnAxes is the OR of every flip texture's axis; for example, axes 1 and 2
// give 3, which allows both turns.
std::int32_t BasicGameObject::Init(GameObjectManager* owner) {
    paused = 0;
    flipTurnAxes = 0;
    SetState(kStateDefault, nullptr, 1);
    manager = owner;
    for (PtrListNode* n = textures.Head(); n != nullptr; n = n->next) {
        BasicTexture* t = TextureOf(n);
        switch (t->textureType) {
            case kTextureFlip:
                if (auto* flip = dynamic_cast<FlipTexture*>(t)) {
                    flip->Restart(this);
                    flipTurnAxes |= static_cast<std::uint8_t>(flip->flipAxis);
                }
                break;
            case kTextureAnimation:
                if (auto* anim = dynamic_cast<AnimationTexture*>(t)) anim->Restart();
                break;
            case kTextureAnimIndexEvent:
                if (auto* ev = dynamic_cast<AnimIndexEventTexture*>(t)) ev->Restart(this);
                break;
            default:
                break;
        }
    }
    if (orientation != nullptr) orientation->Attach(this);
    return 1;
}

// The search makes three passes in list order, and the first match wins: the bits in mode 1, then
// the bits in mode 2, then the default state in mode 2. With no match, an object that is not water
// drops its texture and succeeds. A water object with an empty list is removed, paused, stops the
// run and fails. A water object with textures falls back to the first one. When a texture is
// chosen, the previous one is reset and the current scale is reapplied for the new texture.
std::int32_t BasicGameObject::SelectTextureForState(std::uint32_t bits, PtrList* list,
                                                    std::uint32_t onlyIfNew) {
    if (onlyIfNew != 0 && currentTexture != nullptr && (currentTexture->taiouState & bits) != 0) {
        return 1;
    }
    const PtrList& from = list != nullptr ? *list : textures;
    BasicTexture* chosen = nullptr;
    for (PtrListNode* n = from.Head(); n != nullptr && chosen == nullptr; n = n->next) {
        if (TextureOf(n)->MatchTaiouState(bits, 1)) chosen = TextureOf(n);
    }
    for (PtrListNode* n = from.Head(); n != nullptr && chosen == nullptr; n = n->next) {
        if (TextureOf(n)->MatchTaiouState(bits, 2)) chosen = TextureOf(n);
    }
    for (PtrListNode* n = from.Head(); n != nullptr && chosen == nullptr; n = n->next) {
        if (TextureOf(n)->MatchTaiouState(kStateDefault, 2)) chosen = TextureOf(n);
    }
    if (chosen == nullptr) {
        if (category != kCategoryWater) {
            currentTexture = nullptr;
            if (orientation != nullptr) orientation->texture = nullptr;
            return 1;
        }
        if (from.Head() == nullptr) {
            stateBits = kStateRemove;
            paused = 1;
            IsRunning = 0;
            return 0;
        }
        chosen = TextureOf(from.Head());
    }
    BasicTexture* previous = currentTexture;
    if (previous != nullptr) previous->Reset();
    currentTexture = chosen;
    if (orientation != nullptr) {
        orientation->texture = chosen;
        Vector2 s = orientation->scale;
        Vector2 out{};
        orientation->SetScale(&out, &s);
        orientation->ComputeOriginOffset(previous);
    }
    return 1;
}

// stateBits changes only when a texture could be chosen. Otherwise the result is -1 and the bits
// are left untouched.
std::int32_t BasicGameObject::SetState(std::uint32_t bits, PtrList* list, std::uint32_t onlyIfNew) {
    if (SelectTextureForState(bits, list, onlyIfNew) == 0) return -1;
    stateBits = bits;
    return static_cast<std::int32_t>(bits);
}

// The flip notice sees the old bits. For example, old 0x5, clear 0x4 and set 0x8 give 0x9. A
// texture is first sought for setBits alone. The whole new set is searched only when setBits is 0
// or that first search failed.
std::int32_t BasicGameObject::ChangeState(std::uint32_t clearMask, std::uint32_t setBits,
                                          PtrList* list, std::uint32_t onlyIfNew) {
    NotifyFlipOnStateChange(clearMask, setBits);
    stateBits = (stateBits & ~clearMask) | setBits;
    if (setBits != 0 && SelectTextureForState(setBits, list, onlyIfNew) == 1) {
        return static_cast<std::int32_t>(stateBits);
    }
    SelectTextureForState(stateBits, list, onlyIfNew);
    return static_cast<std::int32_t>(stateBits);
}

void BasicGameObject::OnTextureEvent(BasicTexture*, std::int32_t, std::int32_t, std::uint32_t) {}

void BasicGameObject::OnAnimIndexEvent(std::int32_t, std::int32_t) {}

// A type below 1, or one that NewTextureOfType cannot make, gives null and adds nothing. Otherwise
// the texture is appended to list, or to this object's textures when list is null.
BasicTexture* BasicGameObject::AddTexture(std::int32_t textureType, PtrList* list) {
    if (textureType < 1) return nullptr;
    BasicTexture* t = NewTextureOfType(static_cast<std::uint32_t>(textureType));
    if (t == nullptr) return nullptr;
    (list != nullptr ? list : &textures)->PushBack(reinterpret_cast<std::uintptr_t>(t));
    return t;
}

// Nothing is sent when the change clears exactly the flip-turn mask, or when no flip-turn bit is
// set. The direction goes through int32 so its sign survives: -1 arrives as 0xFFFFFFFF.
void BasicGameObject::NotifyFlipOnStateChange(std::uint32_t clearMask, std::uint32_t) {
    if (clearMask == kStateFlipTurnMask || (stateBits & kStateFlipTurnMask) == 0) return;
    if (auto* flip = dynamic_cast<FlipTexture*>(currentTexture)) {
        OnTextureEvent(flip, -2, 0,
                       static_cast<std::uint32_t>(static_cast<std::int32_t>(flip->direction)));
    }
}

// The axis must be one that Init recorded from a flip texture. Only axes 1 and 2 start a turn, so
// 3 does nothing. The turn starts only if the newly selected texture is a flip.
void BasicGameObject::StartFlipTurn(std::uint8_t axis, std::int8_t direction) {
    if ((flipTurnAxes & axis) == 0) return;
    if (axis == 1)
        ChangeState(kStateFlipTurnMask, kStateFlipTurnX, nullptr, 1);
    else if (axis == 2)
        ChangeState(kStateFlipTurnMask, kStateFlipTurnY, nullptr, 1);
    else
        return;
    if (auto* flip = dynamic_cast<FlipTexture*>(currentTexture)) flip->StartTurn(direction);
}

void BasicGameObject::FinishFlipTurn() {
    if (currentTexture == nullptr || currentTexture->textureType != kTextureFlip) return;
    if (auto* flip = dynamic_cast<FlipTexture*>(currentTexture)) flip->FinishTurn();
}

void BasicGameObject::AddChild(BasicGameObject* child) {
    if (child != nullptr) children.PushBack(reinterpret_cast<std::uintptr_t>(child));
}

// Whatever *out held is deleted first, so on failure *out is null. The basic kind copies only the
// BasicOrientation part. The dynamic kind requires exactly DynamicOrientation. The water kind
// accepts any WaterOrientation through its Clone.
std::int32_t BasicGameObject::CloneOrientationByKind(BasicOrientation** out,
                                                     const BasicOrientation* source,
                                                     std::int32_t kind) {
    delete *out;
    *out = nullptr;
    if (source == nullptr) return 0;
    switch (kind) {
        case kOrientationBasic:
            *out = new BasicOrientation(*source);
            return 1;
        case kOrientationDynamic:
            if (typeid(*source) != typeid(DynamicOrientation)) return 0;
            *out = new DynamicOrientation(static_cast<const DynamicOrientation&>(*source));
            return 1;
        case kOrientationWater:
            if (const auto* water = dynamic_cast<const WaterOrientation*>(source)) {
                *out = water->Clone();
            } else {
                return 0;
            }
            return 1;
        default:
            return 0;
    }
}

// The pattern matches orientation cloning: the old state is deleted, the basic kind copies the
// base part, and every other kind needs an exact type match, so the result is 1 only when a copy
// was made.
std::int32_t BasicGameObject::CloneGameStateByKind(BasicGameState** out,
                                                   const BasicGameState* source,
                                                   std::int32_t kind) {
    delete *out;
    *out = nullptr;
    if (source == nullptr) return 0;
    switch (kind) {
        case kStateBasic:
            *out = new BasicGameState(*source);
            break;
        case kStateGeneral:
            *out = CopyIfExactly<GeneralGameState>(source);
            break;
        case kStateStage:
            *out = CopyIfExactly<StageState>(source);
            break;
        case kStatePlayer:
            *out = CopyIfExactly<PlayerState>(source);
            break;
        case kStateWaterObject:
            *out = CopyIfExactly<WaterObjectState>(source);
            break;
        case kStateFish:
            *out = CopyIfExactly<FishState>(source);
            break;
        case kStateEnemy:
            *out = CopyIfExactly<EnemyState>(source);
            break;
        default:
            break;
    }
    return *out != nullptr ? 1 : 0;
}

// An index with no node gives null.
BasicTexture* BasicGameObject::TextureAt(std::int32_t index) const {
    PtrListNode* n = textures.NodeAt(index);
    return n != nullptr ? TextureOf(n) : nullptr;
}

BasicGameObject* BasicGameObject::ChildAt(std::int32_t index) const {
    PtrListNode* n = children.NodeAt(index);
    return n != nullptr ? ObjectOf(n) : nullptr;
}
