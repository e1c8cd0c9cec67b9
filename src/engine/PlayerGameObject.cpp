// The angler object's fields and parts, built by the factory.
#include "engine/PlayerGameObject.h"

#include "engine/Texture.h"

// The angler the general list points at, or null. The destructor clears it when it names the
// object being destroyed.
PlayerGameObject* CurrentPlayer = nullptr;

PlayerGameObject::PlayerGameObject() {
    // These fill factorTable in four rows. The landing frames times 0.35 fill 0 to 10 and times
    // 0.6 fill 11 to 21. The heavy frames times 0.96 fill 22 to 28 and times 1.25 fill 29 to 35.
    // For example, factorTable[0] = 0.3 * 0.35 = 0.105. AnimationTexture::SetIntervalsFromPlayer
    // reads these rows by kind.
    static constexpr float kLandingFrames[11] = {0.3f,  0.15f, 0.075f, 0.15f, 0.15f, 0.15f,
                                                 0.15f, 0.19f, 0.225f, 0.3f,  0.45f};
    static constexpr float kHeavyFrames[7] = {0.5f, 0.4f, 0.3f, 0.2f, 0.3f, 0.3f, 0.6f};
    for (int i = 0; i < 11; ++i) {
        factorTable[i] = kLandingFrames[i] * 0.35f;
        factorTable[11 + i] = kLandingFrames[i] * 0.6f;
    }
    for (int i = 0; i < 7; ++i) {
        factorTable[22 + i] = kHeavyFrames[i] * 0.96f;
        factorTable[29 + i] = kHeavyFrames[i] * 1.25f;
    }
}

PlayerGameObject::~PlayerGameObject() {
    if (CurrentPlayer == this) CurrentPlayer = nullptr;
    delete line;
    line = nullptr;
    delete bait;
    bait = nullptr;
    // Items are stored by their game-object base, so they go through its virtual destructor.
    for (PtrList& slot : itemSlots) {
        for (PtrListNode* n = slot.Head(); n != nullptr; n = n->next) {
            delete reinterpret_cast<BasicGameObject*>(n->value);
        }
        slot.Clear();
    }
    // The textures themselves are deleted only when the flag is 2. With any other value only the
    // list is emptied.
    if (secondTextureOwnerFlag == 2) {
        for (PtrListNode* n = secondTextures.Head(); n != nullptr; n = n->next) {
            delete reinterpret_cast<BasicTexture*>(n->value);
        }
    }
    secondTextures.Clear();
}
