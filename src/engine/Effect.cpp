#include "engine/Effect.h"

#include "engine/GameObject.h"
#include "engine/Orientation.h"
#include "engine/Texture.h"

void BasicEffectPoint::ApplyRandom(double*) {}

void RelEffectPoint::ApplyRandom(double* out) {
    if (out != nullptr) *out = factor;
}

EffectSegment::~EffectSegment() {
    if (points != nullptr) {
        for (std::uint32_t i = 0; i < pointCount; ++i) delete points[i];
    }
    delete[] points;
}

Effect::~Effect() {
    delete[] segments;
    delete[] commands;
}

// Key-point playback comes with the effect code; an effect without segments cannot start.
std::int32_t Effect::Advance(double*) {
    return segmentCount == 0 ? 0 : 1;
}

void Effect::ComputeValue(double) {}

void Effect::WriteBackFinalValue() {
    if (object == nullptr) return;
    BasicOrientation* o = object->orientation;
    switch (effectBit) {
        case kEffectBitPosition:
            if (o != nullptr) {
                Vector2 p = object->effectPosition;
                o->SetPosition(nullptr, p.x, p.y);
                o->MoveTo(&p);
            }
            break;
        case kEffectBitScale:
            if (o != nullptr) {
                Vector2 s = object->effectScale;
                Vector2 out{};
                o->SetScale(&out, &s);
            }
            break;
        case kEffectBitRolling:
            if (o != nullptr) o->SetAngle(static_cast<float>(object->effectRolling));
            break;
        case kEffectBitColour:
            if (object->currentTexture != nullptr)
                object->currentTexture->colour = object->effectColour;
            break;
        default:
            break;
    }
}

void EffectManager::Update(double dt) {
    frameTime = dt;
    PtrListNode* node = effects_.Head();
    while (node != nullptr) {
        PtrListNode* next = node->next;
        auto* effect = reinterpret_cast<Effect*>(node->value);
        if (effect != nullptr) {
            bool done = effect->finished != 0;
            if (!done) {
                double step = dt;
                done = effect->Advance(&step) == 0;
            }
            if (done) {
                effect->useCount -= 1;
                if (effect->useCount < 1) {
                    if (effect->object != nullptr) effect->object->effectBits &= ~effect->effectBit;
                    DeleteEffect(effect);
                }
            }
        }
        node = next;
    }
}

void EffectManager::ApplyAll() {
    for (PtrListNode* n = effects_.Head(); n != nullptr; n = n->next) {
        if (auto* effect = reinterpret_cast<Effect*>(n->value)) effect->ComputeValue(frameTime);
    }
}

PtrListNode* EffectManager::AddSlot() {
    return effects_.PushBack(0);
}

void EffectManager::StopEffectsOf(BasicGameObject* object) {
    if (object == nullptr) return;
    for (PtrListNode* n = effects_.Head(); n != nullptr; n = n->next) {
        auto* effect = reinterpret_cast<Effect*>(n->value);
        if (effect == nullptr || effect->object != object) continue;
        effect->finished = 1;
        if (effect->currentPoint != nullptr && effect->segments != nullptr &&
            effect->currentSegment < effect->segmentCount) {
            effect->segments[effect->currentSegment].elapsed =
                effect->currentPoint->element.duration;
        }
        effect->output = nullptr;
        effect->object = nullptr;
        // Its commands may name the object that is deleted next: they are dropped unrun.
        delete[] effect->commands;
        effect->commands = nullptr;
        effect->commandCount = 0;
    }
}

std::int32_t EffectManager::RemoveEffect(Effect* effect) {
    bool held = false;
    for (PtrListNode* n = effects_.Head(); n != nullptr && !held; n = n->next) {
        held = reinterpret_cast<Effect*>(n->value) == effect;
    }
    if (effect == nullptr || !held) return 0;  // already gone
    if (effect->object != nullptr) effect->object->effectBits &= ~effect->effectBit;
    return DeleteEffect(effect);
}

std::int32_t EffectManager::DeleteEffect(Effect* effect) {
    if (effect == nullptr) return 0;
    if (effect->commands != nullptr) ExecuteCommands(&effect->commandCount, &effect->commands);
    if (effect->UpdateAtDeleteEM != 0) {
        effect->WriteBackFinalValue();
    } else if (effect->effectBit == kEffectBitScale && effect->object != nullptr &&
               effect->object->orientation != nullptr) {
        BasicOrientation* o = effect->object->orientation;
        Vector2 s = o->scale;
        Vector2 out{};
        o->SetScale(&out, &s);
    }
    effects_.Remove(reinterpret_cast<std::uintptr_t>(effect));
    delete effect;
    return 1;
}

void EffectManager::Clear() {
    for (PtrListNode* n = effects_.Head(); n != nullptr; n = n->next) {
        delete reinterpret_cast<Effect*>(n->value);
    }
    effects_.Clear();
}

// The spawn-scaling effect belongs to the game-event effects.
Effect* EffectManager::StartSpawnScaling(BasicGameObject*) {
    return nullptr;
}
