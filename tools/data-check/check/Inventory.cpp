// What a complete game folder holds. The files of play itself (fish and enemy templates, power
// meters, play effects, item pictures) join this table with the game code that asks for them.
#include "check/DataCheck.h"

namespace qv::datacheck {

// The folder inventory is built on the first call and returned by reference. Each entry pairs a
// path, relative to the game folder and written with forward slashes, with a short label of what
// needs it, which goes into the finding. The object is a function-local static, so later calls
// reuse the same vector and a caller may hold the reference for the rest of the run.
const std::vector<RequiredFile>& RequiredFiles() {
    // The entries run roughly in the game's own order: start-up files first, then each screen's
    // object list, then the sound effects and the music tracks. Adding a file here is enough for
    // the folder check to require it, because no other code keeps a second copy of this list.
    static const std::vector<RequiredFile> files = {
        {"Setting.txt", "start-up"},
        {"GeneralTextureFile.txt", "start-up"},
        {"Shader/2DTrans.bfe", "start-up"},
        {"Shader/ps.bfe", "start-up"},
        {"GeneralObjectList.bfe", "start-up (angler and play display)"},
        {"MainMenuObjectList.bfe", "main menu"},
        {"StageSelectObjectList.bfe", "stage select"},
        {"StageIntroObjectList.bfe", "stage intro"},
        {"StageOutroObjectList.bfe", "stage outro"},
        {"Stage01ObjectList.bfe", "stage 1"},
        {"Stage02ObjectList.bfe", "stage 2"},
        {"Stage03ObjectList.bfe", "stage 3"},
        {"Effect/ElectricFlash01.txt", "menu highlight"},
        // The sound manager loads all of them or none.
        {"Audio/HitSmall.wav", "sound"},
        {"Audio/HitBig.wav", "sound"},
        {"Audio/GetSmall.wav", "sound"},
        {"Audio/GetBig.wav", "sound"},
        {"Audio/HighScore.wav", "sound"},
        {"Audio/Quorvanta.wav", "sound"},
        {"Audio/Score.wav", "sound"},
        {"Audio/CommandChange.wav", "sound"},
        {"Audio/CommandEnter.wav", "sound"},
        {"Audio/Lost.wav", "sound"},
        {"Audio/ItemThrow.wav", "sound"},
        {"Audio/Wave.wav", "sound"},
        {"Audio/ShibireDama.wav", "sound"},
        {"Audio/ShibireHit.wav", "sound"},
        {"Audio/LVL2Attack.wav", "sound"},
        {"Audio/LVL3Attack.wav", "sound"},
        {"Audio/FGUp.wav", "sound"},
        {"Audio/WSMini01.wav", "sound"},
        {"Audio/WSMini02.wav", "sound"},
        {"Audio/WSMini03.wav", "sound"},
        {"Audio/WSMini04.wav", "sound"},
        {"Audio/WSMini05.wav", "sound"},
        {"Audio/WSLvl01.wav", "sound"},
        {"Audio/WSLvl02.wav", "sound"},
        {"Audio/WSLvl03.wav", "sound"},
        {"Audio/WSLvl04.wav", "sound"},
        {"Audio/BubblePopSmall01.wav", "sound"},
        {"Audio/BubblePopSmall02.wav", "sound"},
        {"Audio/BubblePopBig01.wav", "sound"},
        {"Audio/BubblePopBig02.wav", "sound"},
        {"Audio/Music01.wav", "music"},
        {"Audio/Music02.wav", "music"},
        {"Audio/Music03.wav", "music"},
        {"Audio/Music04.wav", "music"},
    };
    // The reference stays valid until the program exits, because a local static lives that long.
    return files;
}

}  // namespace qv::datacheck
