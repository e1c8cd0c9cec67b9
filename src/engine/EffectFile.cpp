// The effect-file reader: one template over the value type of the slot.
#include <cstdio>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/DataFileCache.h"
#include "base/ReadError.h"
#include "base/ShellGlobals.h"
#include "base/TempFileGuard.h"
#include "engine/DefinitionLines.h"
#include "engine/Effect.h"
#include "engine/GameObject.h"
#include "engine/WaterOrientation.h"
#include "platform/fs/Paths.h"

using qv::engine::FileCloser;
using qv::engine::RequireKey;

namespace {

// The parse record of one key point.
struct EffectPointInfo {
    // Parse record of one point, filled in ReadPointHead and ReadPointValue and turned into a real
    // point by BuildPoint. kind is 1 for absolute and 2 for relative; ReadPointHead refuses any
    // other kind.
    std::int32_t kind = 0;
    std::int32_t valueSource = 0;
    std::int32_t interpolation = 0;
    std::int32_t unused = 0;
    std::int16_t random = 0;
    float randomMin = 0.0f;
    float randomMax = 0.0f;
    // Chooses where the point reads from: nonzero picks the effect slot, zero the object's own
    // value. BuildPoint does not copy it, only the target it selected.
    std::int16_t targetSelect = 0;
    std::uint32_t mask = 0;
    std::int32_t valueType = 0;
    void* target = nullptr;
    // Either read from the file by ReadEffectValueLine or copied from the target at load.
    // BuildPoint copies it into the point's own buffer.
    std::unique_ptr<std::uint8_t[]> value;
};

// Stays all zero for absolute points; BuildPoint reads it only for a relative point.
struct RelEffectPointInfo {
    std::int32_t operation = 0;
    double factor = 0.0;
    std::int32_t pointOffset = 0;
};

// While parsing goes on, the unique_ptrs own the points, so an unwinding read error frees them.
// Assemble later releases them into the segment's raw array.
struct SegmentDraft {
    BasicEffectElement timing;
    std::vector<std::unique_ptr<BasicEffectPoint>> points;
};

// Gives the record a fresh buffer of the type and fills it from the value line.
void ReadEffectValueLine(const ParseFileInfo& info, std::int32_t type, EffectPointInfo& point) {
    // For long and unknown codes no buffer is made and out is null. Those types reach the default
    // case, so nothing is written through out.
    AllocEffectValue(type, &point.value);
    std::uint8_t* out = point.value.get();
    switch (type) {
        case kEffectInt: {
            int v = 0;
            ScanValueLine(info, 1, ",%d", &v);
            const auto i = static_cast<std::int32_t>(v);
            // memcpy writes into the byte buffer without assuming its alignment; the other cases
            // do the same.
            std::memcpy(out, &i, sizeof i);
            break;
        }
        case kEffectFloat: {
            float v = 0.0f;
            ScanValueLine(info, 1, ",%f", &v);
            std::memcpy(out, &v, sizeof v);
            break;
        }
        case kEffectDouble: {
            double v = 0.0;
            ScanValueLine(info, 1, ",%lf", &v);
            std::memcpy(out, &v, sizeof v);
            break;
        }
        case kEffectShort: {
            short v = 0;
            ScanValueLine(info, 1, ",%hd", &v);
            const auto s = static_cast<std::int16_t>(v);
            std::memcpy(out, &s, sizeof s);
            break;
        }
        case kEffectVector2: {
            Vector2 v{0.0f, 0.0f};
            ScanValueLine(info, 2, ",%f,%f", &v.x, &v.y);
            std::memcpy(out, &v, sizeof v);
            break;
        }
        case kEffectColour: {
            unsigned int argb = 0;
            // The colour is one hex word, e.g. ",ff204080" scans as 0xff204080 and is then
            // converted by ColourFromArgb.
            ScanValueLine(info, 1, ",%x", &argb);
            const Colour4 c = ColourFromArgb(argb);
            std::memcpy(out, &c, sizeof c);
            break;
        }
        default:
            break;  // read, nothing stored
    }
}

// Reads the key line, then scans its four values; e.g. ",2.5,0.1,3,0" gives duration 2.5, interval
// 0.1, repeat 3, jump 0. times is not in the file and starts at 0.
void ReadElement(NUV_File& file, ParseFileInfo& info, BasicEffectElement& e) {
    ReadKeyLine(file, info, "BasicEffectElementInfo", KeyLine::kDirect);
    double duration = 0.0;
    float interval = 0.0f;
    int repeat = 0;
    int jump = 0;
    ScanValueLine(info, 4, ",%lf,%f,%d,%d", &duration, &interval, &repeat, &jump);
    e.duration = duration;
    e.updateInterval = interval;
    e.repeat = repeat;
    e.jump = jump;
    e.times = 0;
}

// Relative points become RelEffectPoint with the operation fields; every other kind becomes a
// plain BasicEffectPoint.
std::unique_ptr<BasicEffectPoint> BuildPoint(const EffectPointInfo& p,
                                             const RelEffectPointInfo& rel,
                                             const BasicEffectElement& element) {
    std::unique_ptr<BasicEffectPoint> point;
    if (p.kind == kEffectPointRelative) {
        auto r = std::make_unique<RelEffectPoint>();
        r->operation = rel.operation;
        r->factor = rel.factor;
        r->pointOffset = rel.pointOffset;
        point = std::move(r);
    } else {
        point = std::make_unique<BasicEffectPoint>();
    }
    point->element = element;
    point->kind = p.kind;
    point->valueSource = p.valueSource;
    point->interpolation = p.interpolation;
    point->random = p.random;
    point->randomMin = p.randomMin;
    point->randomMax = p.randomMax;
    point->mask = p.mask;
    point->valueType = p.valueType;
    point->target = p.target;
    // The point gets its own buffer of its type. The record's value is copied only when the record
    // has one, which is not the case for a long value.
    AllocEffectValue(p.valueType, &point->value);
    if (p.value) point->SetValue(p.value.get());
    return point;
}

// The line after "CommandAddInfo" names the object itself.
void RequireThis(ParseFileInfo& info) {
    // The name may stand anywhere in the line, since strstr searches the whole line.
    if (std::strstr(info.lastLine, "REFBGO_THIS") == nullptr) {
        RaiseReadError(info, kReadErrKeyMismatch);
    }
}

WaterOrientation* ExactWaterOrientation(BasicGameObject* object) {
    if (object == nullptr || object->orientation == nullptr) return nullptr;
    // An exact type match is required: an orientation of a class derived from WaterOrientation
    // also gives null, and the command is then not built.
    if (typeid(*object->orientation) != typeid(WaterOrientation)) return nullptr;
    return static_cast<WaterOrientation*>(object->orientation);
}

// Reads the command type, then the "CommandAddInfo" line that each case scans from info.lastLine.
// Each built command is released into the entry as a raw pointer, which Assemble passes on to the
// effect. An unknown type keeps its type but gets no command.
CommandEntry ReadCommand(NUV_File& file, ParseFileInfo& info, BasicGameObject* object) {
    int type = 0;
    ReadKeyValue(file, info, "CommandInfo", ",%d", &type);
    ReadKeyLine(file, info, "CommandAddInfo", KeyLine::kDirect);
    CommandEntry entry;
    entry.type = type;
    switch (type) {
        case kCmdCreateTempObject: {
            auto c = std::make_unique<CS_CreateTempObject>();
            unsigned int managerKind = 0;
            // "%255[^,]" takes up to 255 characters before the next comma as the template file
            // name; the unsigned manager kind follows it.
            ScanValueLine(info, 2, ",%255[^,],%u", c->templateFileName, &managerKind);
            c->managerKind = managerKind;
            entry.command = c.release();
            break;
        }
        case kCmdDeleteObject: {
            RequireThis(info);
            auto c = std::make_unique<CS_DeleteObject>();
            c->target = object;
            entry.command = c.release();
            break;
        }
        case kCmdChangeGOStateMask: {
            auto c = std::make_unique<CS_ChangeGOStateMask>();
            unsigned int mask = 0;
            unsigned int bits = 0;
            // Both values are hex words.
            ScanValueLine(info, 2, ",%x,%x", &mask, &bits);
            c->clearMask = mask;
            c->setBits = bits;
            c->target = object;
            entry.command = c.release();
            break;
        }
        case kCmdChangeGOPause: {
            auto c = std::make_unique<CS_ChangeGOPause>();
            int pause = 0;
            ScanValueLine(info, 1, ",%d", &pause);
            c->pause = static_cast<std::uint32_t>(pause);
            c->target = object;
            entry.command = c.release();
            break;
        }
        case kCmdBiteToMoveBack: {
            // The line is checked before the orientation test, so a file naming another object is
            // refused even when no command would be built.
            RequireThis(info);
            // Without a water orientation there is nothing to move back: the entry does nothing.
            if (WaterOrientation* w = ExactWaterOrientation(object)) {
                auto c = std::make_unique<CS_WO_BiteToMoveBack>();
                c->target = w;
                entry.command = c.release();
            }
            break;
        }
        case kCmdRecalcMovePoint: {
            RequireThis(info);
            if (WaterOrientation* w = ExactWaterOrientation(object)) {
                auto c = std::make_unique<CS_WO_RecalcMovePoint>();
                c->target = w;
                entry.command = c.release();
            }
            break;
        }
        default:
            break;  // the line is read and not used
    }
    return entry;
}

// Scans one short from the data line already held in info.
std::int16_t ReadUpdateAtDelete(const ParseFileInfo& info) {
    short value = 0;
    ScanValueLine(info, 1, ",%hd", &value);
    return static_cast<std::int16_t>(value);
}

// The slot an effect plays into: its value type, its size, the object's value and the slot.
struct EffectTarget {
    // Built once per load: type is EffectTypeCode<T>, size is sizeof(T), live is the object's
    // value and slot is the effect slot.
    std::int32_t type;
    std::size_t size;
    void* live;
    void* slot;
};

// The "EPInfo" line of a point (a data line still to be read, or already in the record) and
// its fields.
EffectPointInfo ReadPointHead(NUV_File& file, ParseFileInfo& info, bool lineIsData,
                              const EffectTarget& target) {
    // With lineIsData, ReadKeyLine reads on to the "EPInfo" line. Otherwise ReadSegments has
    // already read the key line, so only its key is checked and its data line is read.
    if (lineIsData) {
        ReadKeyLine(file, info, "EPInfo");
    } else {
        RequireKey(info, "EPInfo");
        ReadDirectLine(file, info);
    }
    int fields[6] = {};
    unsigned int mask = 0;
    // There are seven fields: kind, value source, interpolation, an unused field, random flag,
    // target select and a hex mask. E.g. ",2,0,1,0,1,1,3" is a relative point, value from the
    // target, interpolation 1, random on, reading the slot, mask 3.
    ScanValueLine(info, 7, ",%d,%d,%d,%d,%d,%d,%x", &fields[0], &fields[1], &fields[2], &fields[3],
                  &fields[4], &fields[5], &mask);
    EffectPointInfo point;
    point.kind = fields[0];
    point.valueSource = fields[1];
    point.interpolation = fields[2];
    point.unused = fields[3];
    point.random = static_cast<std::int16_t>(fields[4]);
    point.targetSelect = static_cast<std::int16_t>(fields[5]);
    point.mask = mask;
    point.target = point.targetSelect != 0 ? target.slot : target.live;
    // Only absolute and relative points exist: another kind is refused on its value line.
    if (point.kind != kEffectPointAbsolute && point.kind != kEffectPointRelative) {
        RaiseScanError(info, 0);
    }
    return point;
}

// The point's value: read from the file for an absolute point that gives one, else the
// target's value at load.
void ReadPointValue(NUV_File& file, ParseFileInfo& info, const EffectTarget& target,
                    EffectPointInfo& point) {
    // Only an absolute point with value source 1 carries its value in the file. Any other point
    // copies its target's bytes as they are at load.
    if (point.kind == kEffectPointAbsolute && point.valueSource == 1) {
        int type = 0;
        ReadKeyLine(file, info, "ABSEPAddInfo", KeyLine::kDirect);
        ScanValueLine(info, 1, ",%d", &type);
        // A value of another type than the slot's cannot be played into it.
        if (type != target.type) RaiseScanError(info, 0);
        point.valueType = type;
        ReadKeyLine(file, info, "EPValueInfo", KeyLine::kDirect);
        ReadEffectValueLine(info, type, point);
    } else {
        point.valueType = target.type;
        AllocEffectValue(target.type, &point.value);
        // With no target the buffer stays as AllocEffectValue made it, all zero.
        if (point.target != nullptr) std::memcpy(point.value.get(), point.target, target.size);
    }
}

// The lines after the value: the relative point's operation, the random range, the timing.
std::unique_ptr<BasicEffectPoint> ReadPointRest(NUV_File& file, ParseFileInfo& info,
                                                EffectPointInfo& point) {
    RelEffectPointInfo rel;
    if (point.kind == kEffectPointRelative) {
        int operation = 0;
        double factor = 0.0;
        int offset = 0;
        ReadKeyLine(file, info, "RELEPAddInfo", KeyLine::kDirect);
        ScanValueLine(info, 3, ",%d,%lf,%d", &operation, &factor, &offset);
        rel.operation = operation;
        rel.factor = factor;
        rel.pointOffset = offset;
    }
    // Only a random point has a "RandomEPInfo" line; otherwise min and max stay 0.
    if (point.random != 0) {
        ReadKeyLine(file, info, "RandomEPInfo", KeyLine::kDirect);
        ScanValueLine(info, 2, ",%f,%f", &point.randomMin, &point.randomMax);
    }
    // The timing line is always the last line of a point.
    BasicEffectElement element;
    ReadElement(file, info, element);
    return BuildPoint(point, rel, element);
}

// The points and the segments they close. pendingLine: the line after the last point is
// already in the record (it closed no segment).
std::vector<SegmentDraft> ReadSegments(NUV_File& file, ParseFileInfo& info, int pointTotal,
                                       const EffectTarget& target, bool& pendingLine) {
    // Each point is followed by one line. A "SegmentEndPoint" line closes the open segment with
    // its own timing; any other line is kept for the next point or the tail. E.g. 3 points with
    // ends after the 2nd and 3rd give segments of 2 and 1 points.
    std::vector<SegmentDraft> segments;
    SegmentDraft open;
    bool lineIsData = true;  // the next "EPInfo" is a data line still to be read
    pendingLine = false;
    for (int i = 0; i < pointTotal; ++i) {
        EffectPointInfo point = ReadPointHead(file, info, lineIsData, target);
        ReadPointValue(file, info, target, point);
        open.points.push_back(ReadPointRest(file, info, point));

        ReadSkippingLine(file, info);
        if (std::strstr(info.lastLine, "SegmentEndPoint") != nullptr) {
            // The key was found by search rather than by ReadKeyLine, so it is recorded here
            // before the segment's timing is read.
            info.lastKey = "SegmentEndPoint";
            ReadElement(file, info, open.timing);
            segments.push_back(std::move(open));
            // A moved-from vector is only guaranteed valid, so the draft is reset to start the
            // next segment empty.
            open = SegmentDraft{};
            lineIsData = true;
            pendingLine = false;
        } else {
            // The line read is not a segment end; it stays in info as the next point's "EPInfo"
            // line or as the first line of the tail.
            lineIsData = false;
            pendingLine = true;
        }
    }
    // Points not closed by a segment end belong to no segment.
    return segments;
}

// What follows the points: the commands, if any, and "UpdateAtDeleteEM"; both may be missing
// at the end of the file.
struct EffectTail {
    std::vector<CommandEntry> commands;
    std::int16_t updateAtDelete = 0;
};

// Without a pending line, the next data line is read, skipping "//" lines, and lineNumber is moved
// past the skipped lines and the line read. An exception with value 0 becomes a read error. With
// any other value the tail stays empty, so the effect loads with no commands and UpdateAtDeleteEM
// 0.
EffectTail ReadTail(NUV_File& file, ParseFileInfo& info, BasicGameObject* object,
                    bool pendingLine) {
    EffectTail tail;
    if (!pendingLine) {
        try {
            const std::int32_t skipped =
                ReadNextDataLine(info.lastLine, sizeof info.lastLine, file, "//");
            info.lineNumber += skipped + 1;
        } catch (const NUV_Except& e) {
            if (e.value == 0) RaiseReadError(info, kReadErrNotOpenAtKey);
            return tail;
        }
    }
    // After "NumCommand", the commands are followed by the "UpdateAtDeleteEM" key. A line that is
    // already that key needs only its data line. Any other line makes ReadKeyLine look for the key
    // from there.
    if (std::strstr(info.lastLine, "NumCommand") != nullptr) {
        info.lastKey = "NumCommand";
        ReadDirectLine(file, info);
        int count = 0;
        ScanValueLine(info, 1, ",%d", &count);
        // A count of zero or less reads no commands.
        for (int i = 0; i < count; ++i) tail.commands.push_back(ReadCommand(file, info, object));
        ReadKeyLine(file, info, "UpdateAtDeleteEM");
    } else if (std::strstr(info.lastLine, "UpdateAtDeleteEM") != nullptr) {
        info.lastKey = "UpdateAtDeleteEM";
        ReadDirectLine(file, info);
    } else {
        ReadKeyLine(file, info, "UpdateAtDeleteEM");
    }
    tail.updateAtDelete = ReadUpdateAtDelete(info);
    return tail;
}

// The drafts handed to the effect's own arrays.
void Assemble(Effect& effect, std::vector<SegmentDraft>& segments, EffectTail& tail) {
    // Zero segments leave segments null and segmentCount 0.
    effect.segmentCount = static_cast<std::uint32_t>(segments.size());
    if (!segments.empty()) {
        effect.segments = new EffectSegment[segments.size()];
        for (std::size_t s = 0; s < segments.size(); ++s) {
            EffectSegment& out = effect.segments[s];
            SegmentDraft& draft = segments[s];
            out.timing = draft.timing;
            // The back pointer stays valid because the effect is heap-allocated and never moved
            // once loaded.
            out.owner = &effect;
            out.pointCount = static_cast<std::uint32_t>(draft.points.size());
            out.points = new BasicEffectPoint*[draft.points.size()];
            for (std::size_t k = 0; k < draft.points.size(); ++k) {
                // Points are released only after their array exists, so a failing new[] leaves
                // them still owned by the drafts.
                out.points[k] = draft.points[k].release();
            }
        }
    }
    std::vector<CommandEntry>& commands = tail.commands;
    effect.commandCount = static_cast<std::uint32_t>(commands.size());
    if (!commands.empty()) {
        effect.commands = new CommandEntry[commands.size()];
        for (std::size_t c = 0; c < commands.size(); ++c) {
            // Swapping leaves each vector entry with what a fresh CommandEntry holds, so the
            // commands end up only in the effect's array.
            std::swap(effect.commands[c].type, commands[c].type);
            std::swap(effect.commands[c].command, commands[c].command);
        }
    }
    effect.UpdateAtDeleteEM = tail.updateAtDelete;
}

}  // namespace

// Builds the path and opens the file through the data-file cache, then reads the point count,
// segments and tail. It then assembles the effect and registers it. Every read error is raised
// before the effect exists, so nothing is added then.
template <typename T>
Effect* EffectManager::LoadEffect(const char* fileName, T* live, T* slot, BasicGameObject* object,
                                  std::uint32_t effectBit) {
    constexpr std::int32_t kType = EffectTypeCode<T>;
    static_assert(kType != 0, "not an effect value type");
    ParseFileInfo info;
    // Set first so that an error raised before the path is built still names the file.
    info.fileName = fileName != nullptr ? fileName : "";
    char path[kMaxPath];
    // A null name or a path that cannot be joined is reported as an open error on
    // "<base>/Effect/<name>".
    if (fileName == nullptr ||
        !qv::fs::JoinDataPath(path, sizeof path, BaseDirectory, "Effect", fileName)) {
        info.fileName = std::string(BaseDirectory) + "/Effect/" + info.fileName;
        RaiseReadError(info, kReadErrOpen);
    }
    TempFileGuard guard;
    info.fileName = path;
    NUV_File& file = TheDataFileCache.Open(kDataFileEffect, path, sizeof path, info);
    guard.Set(path);
    FileCloser closer(file);
    // The cache can hand back a file that is not open; that case is refused here.
    if (!file.IsOpen()) RaiseReadError(info, kReadErrOpen);
    info.file = &file;
    info.lineNumber = 0;

    int pointTotal = 0;
    // A count of zero or less reads no points and so gives an effect with no segments.
    ReadKeyValue(file, info, "NumEPoint", ",%d", &pointTotal);
    const EffectTarget target{kType, sizeof(T), live, slot};
    bool pendingLine = false;
    std::vector<SegmentDraft> segments = ReadSegments(file, info, pointTotal, target, pendingLine);
    EffectTail tail = ReadTail(file, info, object, pendingLine);

    auto effect = std::make_unique<Effect>();
    Assemble(*effect, segments, tail);
    CopyName(effect->name, fileName);
    effect->object = object;
    effect->output = slot;
    effect->effectBit = effectBit;
    effect->useCount = 1;
    effect->valueType = kType;
    // The slot starts from the object's own value.
    if (slot != nullptr && live != nullptr) std::memcpy(slot, live, sizeof(T));

    // Serials start at 1 and only grow, so the serial 0 of a default EffectHandle names no loaded
    // effect.
    effect->serial = ++lastSerial_;
    Effect* result = effect.release();
    // The list stores the raw pointer as an integer; the manager now owns the effect.
    AddSlot()->value = reinterpret_cast<std::uintptr_t>(result);
    return result;
}

template <typename T>
Effect* EffectManager::LoadEffectFrom(const char* fileName, const T& start, T* slot,
                                      BasicGameObject* object, std::uint32_t effectBit) {
    // The copy is the live value LoadEffect reads from. Points that read the live value keep its
    // address, so the effect holds the buffer in startValue for its whole life.
    auto copy = std::make_unique<std::uint8_t[]>(sizeof(T));
    // If LoadEffect raises, the copy is freed by its unique_ptr.
    std::memcpy(copy.get(), &start, sizeof(T));
    Effect* effect =
        LoadEffect(fileName, reinterpret_cast<T*>(copy.get()), slot, object, effectBit);
    if (effect != nullptr) effect->startValue = std::move(copy);
    return effect;
}

// Only these three types are instantiated, matching the types the header allows; other types would
// not link.
template Effect* EffectManager::LoadEffectFrom<Colour4>(const char*, const Colour4&, Colour4*,
                                                        BasicGameObject*, std::uint32_t);
template Effect* EffectManager::LoadEffectFrom<Vector2>(const char*, const Vector2&, Vector2*,
                                                        BasicGameObject*, std::uint32_t);
template Effect* EffectManager::LoadEffectFrom<std::int16_t>(const char*, const std::int16_t&,
                                                             std::int16_t*, BasicGameObject*,
                                                             std::uint32_t);
template Effect* EffectManager::LoadEffect<Colour4>(const char*, Colour4*, Colour4*,
                                                    BasicGameObject*, std::uint32_t);
template Effect* EffectManager::LoadEffect<Vector2>(const char*, Vector2*, Vector2*,
                                                    BasicGameObject*, std::uint32_t);
template Effect* EffectManager::LoadEffect<std::int16_t>(const char*, std::int16_t*, std::int16_t*,
                                                         BasicGameObject*, std::uint32_t);
