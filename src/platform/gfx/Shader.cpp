// Shader assembler and pixel-shader interpreter.
#include "platform/gfx/Shader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qv::gfx {
namespace {

// Values run from 0 in order and go in the low 16 bits of each instruction token; WalkTokens maps
// a value back through kOps, so an opcode missing from that table cannot be loaded.
enum Opcode : std::uint16_t {
    kNop = 0,
    kMov,
    kAdd,
    kSub,
    kMad,
    kMul,
    kRcp,
    kRsq,
    kDp3,
    kDp4,
    kMin,
    kMax,
    kSlt,
    kSge,
    kExp,
    kLog,
    kLit,
    kDst,
    kLrp,
    kFrc,
    kM4x4,
    kM4x3,
    kM3x4,
    kM3x3,
    kM3x2,
    kExpp,
    kLogp,
    kCnd,
    kDef,
};

// Register files.
enum File : std::uint8_t {
    // The value goes in bits 28-30 of an operand token, and WalkTokens reads it back through a
    // 3-bit mask, so it must stay below 8.
    kTemp = 0,
    kInput = 1,
    kConst = 2,
    kAddr = 3,
    kRastOut = 4,
    kAttrOut = 5,
    kTexOut = 6,
};

// sources counts source operands. Nop (-1) and def (-2) take their own paths in Statement and
// WalkTokens instead of sources + 1. vertex and pixel say which shader kinds accept the
// instruction.
struct OpInfo {
    const char* name;
    Opcode code;
    int sources;
    bool vertex;
    bool pixel;
};

// Searched by name when assembling and by code when walking tokens; each name and each code
// appears once. Pixel shaders get only nop, mov, add, sub, mad, mul, dp3, lrp, cnd and def. Apart
// from nop and def, these are exactly the opcodes Shade evaluates.
constexpr OpInfo kOps[] = {
    {"nop", kNop, -1, true, true},   {"mov", kMov, 1, true, true},
    {"add", kAdd, 2, true, true},    {"sub", kSub, 2, true, true},
    {"mad", kMad, 3, true, true},    {"mul", kMul, 2, true, true},
    {"rcp", kRcp, 1, true, false},   {"rsq", kRsq, 1, true, false},
    {"dp3", kDp3, 2, true, true},    {"dp4", kDp4, 2, true, false},
    {"min", kMin, 2, true, false},   {"max", kMax, 2, true, false},
    {"slt", kSlt, 2, true, false},   {"sge", kSge, 2, true, false},
    {"exp", kExp, 1, true, false},   {"log", kLog, 1, true, false},
    {"lit", kLit, 1, true, false},   {"dst", kDst, 2, true, false},
    {"lrp", kLrp, 3, false, true},   {"frc", kFrc, 1, true, false},
    {"m4x4", kM4x4, 2, true, false}, {"m4x3", kM4x3, 2, true, false},
    {"m3x4", kM3x4, 2, true, false}, {"m3x3", kM3x3, 2, true, false},
    {"m3x2", kM3x2, 2, true, false}, {"expp", kExpp, 1, true, false},
    {"logp", kLogp, 1, true, false}, {"cnd", kCnd, 3, false, true},
    {"def", kDef, -2, true, true},
};

// Linear scan; a null result makes WalkTokens reject the stream.
const OpInfo* FindOp(std::uint16_t code) {
    for (const OpInfo& o : kOps)
        if (o.code == code) return &o;
    return nullptr;
}

// Casting to unsigned char before std::tolower keeps bytes above 127 out of the negative range
// that tolower does not accept.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An all-blank string comes back empty.
std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Bit 31 marks an operand, bits 28-30 hold the file and the low bits the index. Destination and
// Source OR in the mask or swizzle (bits 16 up) and the modifier (bits 24 up). Example: c5 gives
// 0x80000000 | 2 << 28 | 5 = 0xA0000005.
constexpr DWORD OperandToken(int file, int index) {
    return 0x80000000u | (static_cast<DWORD>(file) << 28) | static_cast<DWORD>(index);
}

// Turns shader text into a DWORD stream: a version token, then for each instruction an opcode
// token followed by its operand tokens, then kShaderEndToken. Call Run once, then read Tokens or
// Errors. errors_ only ever holds the first failure, because every failing step returns at once.
class Assembler {
  public:
    explicit Assembler(std::string text) : text_(std::move(text)) {}

    // Each line is cut at its first ';' and then at its first '//', trimmed, and parsed if
    // anything is left. Parsing stops at the first bad statement. A text with no statements fails
    // for lack of a version.
    bool Run() {
        std::istringstream in(text_);
        std::string raw;
        while (std::getline(in, raw)) {
            ++line_;
            std::string s = raw;
            const std::size_t semi = s.find(';');
            if (semi != std::string::npos) s.resize(semi);
            const std::size_t slash = s.find("//");
            if (slash != std::string::npos) s.resize(slash);
            s = Trim(s);
            if (s.empty()) continue;
            if (!Statement(s)) return false;
        }
        if (!version_) return Fail("no shader version");
        // Appended only after every statement has succeeded; Statement keeps one slot free for it.
        tokens_.push_back(kShaderEndToken);
        return true;
    }

    const std::vector<DWORD>& Tokens() const { return tokens_; }
    const std::string& Errors() const { return errors_; }

  private:
    // Prefixes the current line number and always returns false, so callers can write return
    // Fail(...).
    bool Fail(const std::string& what) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "line %d: ", line_);
        errors_ += buf + what + "\n";
        return false;
    }

    // The first statement must be a version. For example, 'ps.1.3' gives 0xFFFF0100 | 3 =
    // 0xFFFF0103 and fixes pixel_ for the rest of the text. Every later first word is an
    // instruction, which may carry _sat in pixel shaders.
    bool Statement(const std::string& s) {
        std::size_t sp = 0;
        while (sp < s.size() && !std::isspace(static_cast<unsigned char>(s[sp]))) ++sp;
        std::string word = Lower(s.substr(0, sp));
        const std::string rest = Trim(s.substr(sp));
        if (!version_) {
            if (word == "vs.1.0" || word == "vs.1.1") {
                pixel_ = false;
                // word.back() is the minor digit, already limited by the comparisons above.
                tokens_.push_back(0xFFFE0100u | static_cast<DWORD>(word.back() - '0'));
            } else if (word == "ps.1.0" || word == "ps.1.1" || word == "ps.1.2" ||
                       word == "ps.1.3") {
                pixel_ = true;
                tokens_.push_back(0xFFFF0100u | static_cast<DWORD>(word.back() - '0'));
            } else {
                return Fail("expected a shader version, found '" + word + "'");
            }
            version_ = true;
            return rest.empty() ? true : Fail("text after the version");
        }
        // The size > 4 test keeps a bare '_sat' from leaving an empty word.
        bool sat = false;
        if (word.size() > 4 && word.compare(word.size() - 4, 4, "_sat") == 0) {
            if (!pixel_) return Fail("_sat in a vertex shader");
            sat = true;
            word.resize(word.size() - 4);
        }
        const OpInfo* op = nullptr;
        // Names are unique, so keeping the last match is the same as keeping the only one.
        for (const OpInfo& o : kOps)
            if (word == o.name) op = &o;
        if (!op || !(pixel_ ? op->pixel : op->vertex))
            return Fail("unknown instruction '" + word + "'");

        // Operands are split at every comma and trimmed. So 'mov r0,' yields an empty second
        // operand, which Register later rejects as a bad register.
        std::vector<std::string> args;
        if (!rest.empty()) {
            std::string cur;
            for (char c : rest) {
                if (c == ',') {
                    args.push_back(Trim(cur));
                    cur.clear();
                } else {
                    cur += c;
                }
            }
            args.push_back(Trim(cur));
        }
        std::vector<DWORD> body;
        if (op->code == kNop) {
            if (!args.empty() || sat) return Fail("nop takes no operands");
        } else if (op->code == kDef) {
            // def writes c[n] with mask 0xF, followed by four raw float bit patterns. strtof must
            // consume each value whole and the result must be finite, so '1.0f' and 'nan' are both
            // refused.
            if (args.size() != 5 || sat) return Fail("def needs a constant and four values");
            DWORD reg = 0;
            if (!Register(args[0], false, true, reg)) return false;
            body.push_back(reg | (0xFu << 16));
            for (int i = 1; i < 5; ++i) {
                char* end = nullptr;
                const float f = std::strtof(args[i].c_str(), &end);
                if (args[i].empty() || *end != '\0' || !std::isfinite(f))
                    return Fail("bad value '" + args[i] + "'");
                DWORD bits;
                std::memcpy(&bits, &f, 4);
                body.push_back(bits);
            }
        } else {
            // The count is the destination plus the sources, so mad needs 4 operands.
            if (static_cast<int>(args.size()) != op->sources + 1)
                return Fail(std::string(op->name) + " needs " + std::to_string(op->sources + 1) +
                            " operands");
            DWORD dst = 0;
            if (!Destination(args[0], dst)) return false;
            body.push_back(dst);
            for (int i = 1; i <= op->sources; ++i) {
                DWORD src = 0;
                if (!Source(args[i], src)) return false;
                body.push_back(src);
            }
        }
        // The opcode goes in bits 0-15, the body length in bits 16-23 and the saturate flag in bit
        // 24. For example, add_sat with three operands gives 2 | 3 << 16 | 1 << 24 = 0x01030002.
        tokens_.push_back(static_cast<DWORD>(op->code) | (static_cast<DWORD>(body.size()) << 16) |
                          (sat ? 1u << 24 : 0u));
        tokens_.insert(tokens_.end(), body.begin(), body.end());
        // Checked after appending; the limit leaves one slot for the end token that Run adds.
        if (tokens_.size() > kMaxShaderTokens - 1) return Fail("shader too long");
        return true;
    }

    // name[index]; forDef: only constants.
    bool Register(const std::string& text, bool dest, bool forDef, DWORD& token) {
        // The lowercased text is tried against kKinds in order, skipping rows for the other shader
        // kind. A row whose prefix matches but whose suffix is not a number is passed over, so a
        // later row can still match.
        const std::string t = Lower(text);
        struct Kind {
            const char* prefix;
            int file;
            int count;
            bool src, dst, vs, ps;
        };
        // Each row gives a register name's file, its count for one shader kind, and whether it may
        // be read or written. r, v and c each appear twice, once with the vertex count and once
        // with the pixel count: c0-c95 against c0-c7, for example.
        static constexpr Kind kKinds[] = {
            {"opos", kRastOut, 1, false, true, true, false},
            {"ofog", kRastOut, 1, false, true, true, false},
            {"opts", kRastOut, 1, false, true, true, false},
            {"od", kAttrOut, 2, false, true, true, false},
            {"ot", kTexOut, 8, false, true, true, false},
            {"r", kTemp, 12, true, true, true, false},
            {"r", kTemp, 2, true, true, false, true},
            {"v", kInput, 16, true, false, true, false},
            {"v", kInput, 2, true, false, false, true},
            {"c", kConst, 96, true, false, true, false},
            {"c", kConst, 8, true, false, false, true},
        };
        for (const Kind& k : kKinds) {
            if (!(pixel_ ? k.ps : k.vs)) continue;
            const std::size_t n = std::strlen(k.prefix);
            if (t.compare(0, n, k.prefix) != 0) continue;
            const std::string num = t.substr(n);
            int index = 0;
            // The three rasteriser outputs take no number; the name gives the index: opos 0, ofog
            // 1, opts 2.
            if (k.file == kRastOut) {
                if (!num.empty()) continue;
                index = t == "opos" ? 0 : (t == "ofog" ? 1 : 2);
            } else {
                // Only one or two decimal digits are accepted, so std::stoi cannot throw. An index
                // at or above the row's count fails outright instead of trying later rows; 'c8' in
                // a pixel shader fails here.
                if (num.empty() || num.size() > 2 ||
                    !std::all_of(num.begin(), num.end(),
                                 [](char c) { return c >= '0' && c <= '9'; }))
                    continue;
                index = std::stoi(num);
                if (index >= k.count) return Fail("register out of range '" + text + "'");
            }
            // def needs a constant. Otherwise the row must allow the read or write being asked
            // for, so 'mov c0, r0' fails with cannot write.
            if (forDef ? k.file != kConst : (dest ? !k.dst : !k.src))
                return Fail(std::string(dest || forDef ? "cannot write '" : "cannot read '") +
                            text + "'");
            token = OperandToken(k.file, index);
            return true;
        }
        return Fail("bad register '" + text + "'");
    }

    // Pixel masks may only be all four components, rgb or alpha. Vertex masks name components of
    // xyzw in strictly rising order, each at most once: 'xz' gives 0x5, while 'zx' and 'xx' fail.
    // With no dot the mask is 0xF. The mask lands in bits 16-19.
    bool Destination(const std::string& text, DWORD& token) {
        const std::size_t dot = text.find('.');
        if (!Register(text.substr(0, dot), true, false, token)) return false;
        DWORD mask = 0xF;
        if (dot != std::string::npos) {
            const std::string m = Lower(text.substr(dot + 1));
            if (pixel_) {
                if (m == "rgba" || m == "xyzw")
                    mask = 0xF;
                else if (m == "rgb" || m == "xyz")
                    mask = 0x7;
                else if (m == "a" || m == "w")
                    mask = 0x8;
                else
                    return Fail("bad write mask '" + m + "'");
            } else {
                mask = 0;
                int last = -1;
                for (char c : m) {
                    const char* p = std::strchr("xyzw", c);
                    // strchr also finds the terminating NUL, so c itself is tested too. Any other
                    // character gives -1, which fails the order check.
                    const int i = (p && c) ? static_cast<int>(p - "xyzw") : -1;
                    if (i <= last) return Fail("bad write mask '" + m + "'");
                    last = i;
                    mask |= 1u << i;
                }
                // An empty mask after the dot, as in 'r0.', fails here.
                if (mask == 0) return Fail("bad write mask '" + m + "'");
            }
        }
        token |= mask << 16;
        return true;
    }

    // A leading '1-' (pixel shaders only) sets modifier 2 and a leading '-' sets modifier 1; Shade
    // applies these as 1 - x and -x. In a vertex shader '1-r0' falls through to Register and fails
    // as a bad register.
    bool Source(std::string text, DWORD& token) {
        DWORD modifier = 0;
        if (text.rfind("1-", 0) == 0 && pixel_) {
            modifier = 2;
            text = Trim(text.substr(2));
        } else if (!text.empty() && text[0] == '-') {
            modifier = 1;
            text = Trim(text.substr(1));
        }
        const std::size_t dot = text.find('.');
        if (!Register(text.substr(0, dot), false, false, token)) return false;
        // 0xE4 is the identity swizzle: two bits per output component from bit 0 up, holding x=0,
        // y=1, z=2, w=3.
        DWORD swizzle = 0xE4;
        if (dot != std::string::npos) {
            const std::string s = Lower(text.substr(dot + 1));
            auto comp = [](char c) {
                switch (c) {
                    case 'x':
                    case 'r':
                        return 0;
                    case 'y':
                    case 'g':
                        return 1;
                    case 'z':
                    case 'b':
                        return 2;
                    case 'w':
                    case 'a':
                        return 3;
                    default:
                        return -1;
                }
            };
            // Pixel sources accept only the full identity or alpha replicated to all four (0xFF).
            if (pixel_) {
                if (s == "a" || s == "w")
                    swizzle = 0xFF;
                else if (s != "rgba" && s != "xyzw")
                    return Fail("bad swizzle '" + s + "'");
            } else {
                // A vertex swizzle has either one component, repeated in all four slots, or four
                // components. '.y' gives 0x55 and '.wzyx' gives 3 | 2 << 2 | 1 << 4 = 0x1B.
                if (s.size() != 1 && s.size() != 4) return Fail("bad swizzle '" + s + "'");
                swizzle = 0;
                for (int i = 0; i < 4; ++i) {
                    const int c = comp(s[std::min<std::size_t>(i, s.size() - 1)]);
                    if (c < 0) return Fail("bad swizzle '" + s + "'");
                    swizzle |= static_cast<DWORD>(c) << (2 * i);
                }
            }
        }
        token |= (swizzle << 16) | (modifier << 24);
        return true;
    }

    std::string text_;
    std::vector<DWORD> tokens_;
    std::string errors_;
    // Counts the lines read so far, so Fail reports line numbers from 1.
    int line_ = 0;
    bool version_ = false;
    // Set by the version statement and consulted by every later check.
    bool pixel_ = false;
};

// Copies size bytes into a vector given to a new ID3DXBuffer, which is returned as a raw pointer;
// the callers below pass it out through their out parameters.
ID3DXBuffer* MakeBuffer(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    return new ID3DXBuffer(std::vector<std::uint8_t>(p, p + size));
}

// Walks the token stream of one kind; gives the token count with the end token, or 0.
std::size_t WalkTokens(const DWORD* tokens, DWORD versionHigh,
                       std::vector<PixelProgram::Op>* decoded) {
    // The top 24 bits of the first token must match the requested kind, so any minor version
    // passes; a null stream gives 0.
    if (!tokens || (tokens[0] & 0xFFFFFF00u) != versionHigh) return 0;
    const bool pixel = versionHigh == 0xFFFF0100u;
    std::size_t i = 1;
    // If no end token turns up before kMaxShaderTokens, the loop ends and the walk returns 0.
    while (i < kMaxShaderTokens) {
        const DWORD t = tokens[i];
        if (t == kShaderEndToken) return i + 1;
        const OpInfo* info = FindOp(static_cast<std::uint16_t>(t & 0xFFFFu));
        const std::size_t body = (t >> 16) & 0xFFu;
        // Only the saturate bit (24) may be set above the length byte, and the opcode must be
        // allowed for this shader kind.
        if (!info || (t >> 25) != 0 || !(pixel ? info->pixel : info->vertex)) return 0;
        const std::size_t want =
            info->code == kDef ? 5 : (info->code == kNop ? 0 : info->sources + 1);
        // The body length must equal what the assembler writes. The bound keeps the next token
        // read below kMaxShaderTokens.
        if (body != want || i + 1 + body >= kMaxShaderTokens) return 0;
        PixelProgram::Op op;
        op.opcode = info->code;
        op.saturate = (t >> 24) & 1u;
        for (std::size_t k = 0; k < body; ++k) {
            const DWORD o = tokens[i + 1 + k];
            // def's last four tokens are float bit patterns, not operands.
            if (info->code == kDef && k > 0) {
                std::memcpy(&op.value[k - 1], &o, 4);
                continue;
            }
            if (!(o & 0x80000000u)) return 0;
            PixelProgram::Operand r;
            r.file = static_cast<std::uint8_t>((o >> 28) & 7u);
            // Eleven index bits are read, but any index above 95, the highest vertex constant, is
            // refused.
            const DWORD index = o & 0x7FFu;
            if (index > 95) return 0;
            r.index = static_cast<std::uint8_t>(index);
            if (k == 0) {
                r.mask = static_cast<std::uint8_t>((o >> 16) & 0xFu);
                op.dst = r;
            } else {
                r.swizzle = static_cast<std::uint8_t>((o >> 16) & 0xFFu);
                // The modifier must be none, negate or complement, the only three that Shade
                // handles.
                r.modifier = static_cast<std::uint8_t>((o >> 24) & 0xFu);
                if (r.modifier > 2) return 0;
                op.src[k - 1] = r;
            }
        }
        // These limits keep the r, v and constants_ indexing in Shade inside its arrays. def is
        // held to c0-c7 because Load stores constants into eight slots.
        if (pixel && info->code != kNop) {
            // The interpreter's registers: r0-r1 written, r/v/c read.
            const auto& d = op.dst;
            if (info->code == kDef ? (d.file != kConst || d.index >= 8)
                                   : (d.file != kTemp || d.index >= 2))
                return 0;
            // op.sources is set only here, for pixel programs; Shade uses it to decide how many
            // sources to read.
            op.sources = info->code == kDef ? 0 : info->sources;
            for (int k = 0; k < op.sources; ++k) {
                const auto& s = op.src[k];
                const int limit =
                    s.file == kTemp ? 2 : (s.file == kInput ? 2 : (s.file == kConst ? 8 : 0));
                if (s.index >= limit) return 0;
            }
        }
        if (decoded && info->code != kNop) decoded->push_back(op);
        i += 1 + body;
    }
    return 0;
}

}  // namespace

// Only validates. Returns the stream's length in tokens, end token included, or 0 if the stream is
// invalid.
std::size_t CheckVertexShader(const DWORD* tokens) {
    return WalkTokens(tokens, 0xFFFE0100u, nullptr);
}

// Walks and decodes first, so an invalid stream gives null. def instructions fill constant slots,
// where a later def of the same register wins. All other instructions keep their order in ops_.
std::unique_ptr<PixelProgram> PixelProgram::Load(const DWORD* tokens) {
    std::vector<Op> ops;
    if (WalkTokens(tokens, 0xFFFF0100u, &ops) == 0) return nullptr;
    auto p = std::make_unique<PixelProgram>();
    for (const Op& op : ops) {
        if (op.opcode == kDef) {
            p->defined_[op.dst.index] = true;
            p->constants_[op.dst.index] = op.value;
        } else {
            p->ops_.push_back(op);
        }
    }
    return p;
}

// Slots set by def keep their values and the rest come from deviceConstants. Shade reads c
// registers only from constants_, so this is the only way device values reach it.
void PixelProgram::Bind(const std::array<std::array<float, 4>, 8>& deviceConstants) {
    for (int i = 0; i < 8; ++i)
        if (!defined_[i]) constants_[i] = deviceConstants[i];
}

// True only for the single instruction 'mov r0, v0' with full mask, identity swizzle and no
// modifier or saturate, a program whose output is its input colour; Shade then returns without
// touching the pixels.
bool PixelProgram::PassesThrough() const {
    if (ops_.size() != 1) return false;
    const Op& o = ops_[0];
    return o.opcode == kMov && !o.saturate && o.dst.file == kTemp && o.dst.index == 0 &&
           o.dst.mask == 0xF && o.src[0].file == kInput && o.src[0].index == 0 &&
           o.src[0].swizzle == 0xE4 && o.src[0].modifier == 0;
}

// Runs the program on each pixel in place and independently. v0 is the pixel colour as r, g, b, a
// in 0..1, while v1 and both temps start at zero. The result is r0 packed back into ARGB.
void PixelProgram::Shade(std::uint32_t* argb, int count) const {
    if (PassesThrough()) return;
    using Vec = std::array<float, 4>;  // r, g, b, a
    for (int p = 0; p < count; ++p) {
        const std::uint32_t c = argb[p];
        Vec r[2] = {};
        // Red comes from bits 16-23, green from 8-15, blue from 0-7 and alpha from 24-31. For
        // example, 0x80FF0000 gives (1, 0, 0, 0.502).
        const Vec v[2] = {{((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f,
                           (c & 0xFF) / 255.0f, (c >> 24) / 255.0f},
                          {0.0f, 0.0f, 0.0f, 0.0f}};
        // Picks the register, then fills output component i from source component (swizzle >> 2i)
        // & 3 and applies the modifier; with swizzle 0xFF every component is alpha.
        auto read = [&](const Operand& s) {
            const Vec& base = s.file == kTemp
                                  ? r[s.index]
                                  : (s.file == kInput ? v[s.index] : constants_[s.index]);
            Vec out;
            for (int i = 0; i < 4; ++i) {
                float x = base[(s.swizzle >> (2 * i)) & 3];
                if (s.modifier == 1)
                    x = -x;
                else if (s.modifier == 2)
                    x = 1.0f - x;
                out[i] = x;
            }
            return out;
        };
        for (const Op& op : ops_) {
            const Vec a = read(op.src[0]);
            // Sources past op.sources are zero vectors and are never read from registers.
            const Vec b = op.sources > 1 ? read(op.src[1]) : Vec{};
            const Vec d = op.sources > 2 ? read(op.src[2]) : Vec{};
            Vec out{};
            // The dot product of the first three components is written to all four components.
            const float dot3 = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
            for (int i = 0; i < 4; ++i) {
                switch (op.opcode) {
                    case kMov:
                        out[i] = a[i];
                        break;
                    case kAdd:
                        out[i] = a[i] + b[i];
                        break;
                    case kSub:
                        out[i] = a[i] - b[i];
                        break;
                    case kMul:
                        out[i] = a[i] * b[i];
                        break;
                    case kMad:
                        out[i] = a[i] * b[i] + d[i];
                        break;
                    case kLrp:
                        // Blends from d toward b by a in each component: a=1 gives b and a=0 gives
                        // d.
                        out[i] = a[i] * b[i] + (1.0f - a[i]) * d[i];
                        break;
                    case kDp3:
                        out[i] = dot3;
                        break;
                    case kCnd:
                        // Tests only component 3 of the first source after its swizzle. Above 0.5
                        // selects b; 0.5 itself or below selects d.
                        out[i] = a[3] > 0.5f ? b[i] : d[i];
                        break;
                    // Opcodes not evaluated here produce zeros, which are still written through
                    // the mask.
                    default:
                        break;
                }
                // The 1.x pixel pipeline holds values in -1..1.
                out[i] =
                    op.saturate ? std::clamp(out[i], 0.0f, 1.0f) : std::clamp(out[i], -1.0f, 1.0f);
            }
            // Only components in the write mask change; mask 0x8 (.a) writes alpha alone.
            Vec& dst = r[op.dst.index];
            for (int i = 0; i < 4; ++i)
                if (op.dst.mask & (1u << i)) dst[i] = out[i];
        }
        // Clamps to 0..1 and rounds half away from zero: 0.5 gives lround(127.5) = 128, so r0 =
        // (0.5, 1, 0, 1) packs to 0xFF80FF00.
        auto byte = [](float x) {
            return static_cast<std::uint32_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0f));
        };
        argb[p] =
            (byte(r[0][3]) << 24) | (byte(r[0][0]) << 16) | (byte(r[0][1]) << 8) | byte(r[0][2]);
    }
}

}  // namespace qv::gfx

// Clears every out pointer it is given, then requires source text and a shader pointer. flags is
// ignored and constants is never filled. On failure, errors (if asked for) gets the messages with
// their terminating NUL (size + 1), and the call returns D3DXERR_INVALIDDATA. On success, shader
// holds the tokens as bytes, four per DWORD.
HRESULT D3DXAssembleShader(const void* source, UINT length, DWORD /*flags*/,
                           ID3DXBuffer** constants, ID3DXBuffer** shader, ID3DXBuffer** errors) {
    if (constants) *constants = nullptr;
    if (shader) *shader = nullptr;
    if (errors) *errors = nullptr;
    if (!source || !shader) return D3DERR_INVALIDCALL;
    // Exactly length bytes are taken, so the text needs no NUL terminator.
    qv::gfx::Assembler as(std::string(static_cast<const char*>(source), length));
    if (!as.Run()) {
        if (errors) *errors = qv::gfx::MakeBuffer(as.Errors().c_str(), as.Errors().size() + 1);
        return D3DXERR_INVALIDDATA;
    }
    *shader = qv::gfx::MakeBuffer(as.Tokens().data(), as.Tokens().size() * sizeof(DWORD));
    return D3D_OK;
}

// A file that cannot be opened gives E_FAIL, and one over kMaxSource gives D3DXERR_INVALIDDATA
// before any assembly. flags is passed on to D3DXAssembleShader, which ignores it.
HRESULT D3DXAssembleShaderFromFileA(const char* path, DWORD flags, ID3DXBuffer** constants,
                                    ID3DXBuffer** shader, ID3DXBuffer** errors) {
    if (constants) *constants = nullptr;
    if (shader) *shader = nullptr;
    if (errors) *errors = nullptr;
    if (!path) return D3DERR_INVALIDCALL;
    std::ifstream in(path, std::ios::binary);
    if (!in) return E_FAIL;
    constexpr std::size_t kMaxSource = 1u << 20;
    // Read in small pieces: a shader is a few hundred bytes, the limit a megabyte.
    std::string text;
    char piece[4096];
    // A read can come up short at end of file. gcount still counts those bytes, so the last
    // partial piece is appended, and the next read, with gcount 0, ends the loop.
    while (in.read(piece, sizeof piece), in.gcount() > 0) {
        text.append(piece, static_cast<std::size_t>(in.gcount()));
        // Checked after each append, so at most one piece beyond the limit is held before failing.
        // The limit also keeps the size within UINT for the call below.
        if (text.size() > kMaxSource) return D3DXERR_INVALIDDATA;
    }
    return D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), flags, constants, shader,
                              errors);
}
