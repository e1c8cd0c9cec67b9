// Fish and enemies made from template texts, the water of a stage, an angler with its bait,
// and frames of the stage list as play runs them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/GameSystem.h"
#include "base/Random.h"
#include "engine/EngineTestSupport.h"
#include "engine/GameServices.h"
#include "engine/GameState.h"
#include "game/angler/Angler.h"
#include "game/fish/Population.h"
#include "game/fish/WaterCreatureOrientation.h"

namespace qv::test {

struct Layer {
    float radius = 60.0f;  // a circle around the centre
    float spreadX = 0.0f;
    float spreadY = 0.0f;
    float chaseTime = 0.5f;
};

struct Creature {
    int typeId = 11;
    float x = 300.0f;  // centre
    float y = 300.0f;
    float maxSpeed = 60.0f;
    float wanderMin = 1.0f;
    float wanderMax = 2.0f;
    float stayChance = 100.0f;
    float waitMin = 0.5f;
    float waitMax = 1.0f;
    // One default layer (a braced list of one trips GCC 12's -Wmaybe-uninitialized).
    std::vector<Layer> layers = std::vector<Layer>(1);
    std::string templateName = "COPYTHIS";
};

inline std::string CreatureText(const Creature& c) {
    char head[512];
    std::snprintf(head, sizeof head,
                  "[TemplateFileName]\n%s\n[ObjectName]\n,Creature\n[GeneralFactoryInfo]\n"
                  ",1,%d,3,1,0\n[BasicOrientationInfo]\n,%g,%g,40,20,20,10,1,1,0,0\n"
                  "[DynamicOrientationAddInfo]\n,2,0,%g,%g,%g,6,0\n[WaterOrientationAddInfo]\n"
                  ",40,20,%g,%g,%g,0,0,0\n[NumReactionLayer]\n,%zu\n",
                  c.templateName.c_str(), c.typeId, c.x - 20.0f, c.y - 10.0f, c.maxSpeed,
                  c.wanderMin, c.wanderMax, c.stayChance, c.waitMin, c.waitMax, c.layers.size());
    std::string text = head;
    for (const Layer& l : c.layers) {
        char layer[256];
        std::snprintf(layer, sizeof layer,
                      "[ReactionLayerInfo]\n,1,0,%g,%g,%g\n[NumRMap]\n,1\n[ReactionMapInfo]\n"
                      ",1,0\n[ReactionMapAddInfo]\n,0,0,%g\n",
                      l.spreadX, l.spreadY, l.chaseTime, l.radius);
        text += layer;
    }
    text +=
        "[PowerMeterFileName]\n,FishHook_01_01.txt\n[TextureType]\n,1\n[TextureName]\n,Fish.png\n"
        "[TextureDrawInfo]\n,20,10,0,1,0,0,ffffffff,0,1\n[TaiouState]\n,1\n";
    return text;
}

// A record of the bites the angler's dispatch was handed.
struct Bite {
    BasicGameObject* biter;
    BasicGameObject* target;
};
inline std::vector<Bite>& Bites() {
    static std::vector<Bite> bites;
    return bites;
}
inline std::vector<BasicGameObject*>& Shocks() {
    static std::vector<BasicGameObject*> shocks;
    return shocks;
}

class FishTest : public EngineTest {
  protected:
    FishTest() : saved_(TheGameServices) {
        FillFishServices(TheGameServices);
        TheGameServices.hookShock = [](BasicGameObject* hazard) { Shocks().push_back(hazard); };
        Bites().clear();
        Shocks().clear();
        WaterLineY = 160.0f;
        WaterRect = RECT{0, 160, 640, 480};
        CurrentStage = 1;
        HookPosition = Vector2{0.0f, 0.0f};
        SeedRandom(7);
        // As in play: a removed object is first forgotten by whatever chased it.
        TheStageObjectManager.listKind = kListStage;
        CopyGameEffects();
        PackGameTemplates();
        // The attack clouds' fades and growths, of the data set's own kinds.
        for (const char* kind : {"IkaSumi", "SkullAttack"}) {
            data_.Write(std::string("Effect/") + kind + "_DColor01.txt",
                        EngineFixture("Effect/BlueTint.txt"));
            data_.Write(std::string("Effect/") + kind + "_Scaling01.txt",
                        ReadRepoData("Effect/SpawnScaling01.txt"));
        }
    }
    ~FishTest() override {
        CurrentPlayer = nullptr;
        delete angler_;
        ResetEngineGlobals();
        TheGameServices = saved_;
    }

    // A new object of the stage list from the creature's template, with the water as bounds.
    BasicGameObject* Make(const Creature& c, const std::string& name = "Creature.txt") {
        Pack(name, CreatureText(c), "Template");
        ParseFileInfo info;
        info.fileName = name;
        BasicGameObject* o =
            TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, name.c_str(), &info);
        Water(o)->bounds = WaterRect;
        return o;
    }
    static WaterCreatureOrientation* Water(BasicGameObject* o) {
        return dynamic_cast<WaterCreatureOrientation*>(o->orientation);
    }

    // An angler whose bait (type 105) has the reach; the hook at the given point.
    BasicGameObject* Angler(Vector2 hook, float reach = 6.0f) {
        angler_ = new PlayerGameObject;
        angler_->bait = new BasicGameObject;
        angler_->bait->typeId = kTypeHook;
        auto* b = new DynamicOrientation;
        b->reach = reach;
        angler_->bait->orientation = b;
        CurrentPlayer = angler_;
        HookPosition = hook;
        return angler_->bait;
    }

    // One frame of play for the stage list: update, post-update, the lure pass.
    static void Frame(double dt) {
        TheStageObjectManager.Update(dt);
        TheStageObjectManager.PostUpdate();
        LureSearchPass();
    }

    // An attack cloud's template: a square picture of the size, orientation kind 1 or 2.
    void PackCloud(const std::string& name, int typeId, int kind, int size) {
        char text[640];
        std::snprintf(text, sizeof text,
                      "[TemplateFileName]\n\n[ObjectName]\n,Cloud\n[GeneralFactoryInfo]\n"
                      ",3,%d,%d,1,0\n[BasicOrientationInfo]\n,0,0,%d,%d,%d,%d,1,1,0,0\n%s"
                      "[TextureType]\n,1\n[TextureName]\n,Cloud.png\n[TextureDrawInfo]\n"
                      ",%d,%d,0,0,0,0,ffffffff,0,1\n[TaiouState]\n,1\n",
                      typeId, kind, size, size, size / 2, size / 2,
                      kind == 2 ? "[DynamicOrientationAddInfo]\n,1,0,0,1,1,0,0\n" : "", size / 2,
                      size / 2);
        Pack(name, text, "Template");
    }

    static int CountType(int typeId) {
        int n = 0;
        for (PtrListNode* p = TheStageObjectManager.Objects().Head(); p != nullptr; p = p->next) {
            if (reinterpret_cast<BasicGameObject*>(p->value)->typeId == typeId) ++n;
        }
        return n;
    }

    PlayerGameObject* angler_ = nullptr;
    GameServices saved_;
};

}  // namespace qv::test
