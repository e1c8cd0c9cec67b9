// Any bytes as a message from the high-score server: parsed against its layout, and what the
// uploader would go on with (a table file, the rank text, issued credentials) checked as it
// would be.
#include <cstdlib>

#include "FuzzSupport.h"
#include "highscore/AccountFile.h"
#include "highscore/HighScoreFiles.h"
#include "highscore/ServerMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::Folder();
    const ServerMessage m = ParseServerMessage(MessageSpan(data, size));
    switch (m.kind) {
        case ServerMessage::Kind::kTables:
            if (m.tables.data() < data || m.tables.data() + m.tables.size() > data + size) {
                std::abort();
            }
            if (IsHighScoreFileImage(m.tables.data(), m.tables.size())) {
                HighScoreTables tables;
                ReadHighScoreFileBytes(m.tables.data(), m.tables.size(), &tables);
            }
            break;
        case ServerMessage::Kind::kRanks:
            RankLines(m.ranks);
            break;
        case ServerMessage::Kind::kAccepted:
            if (m.user.size() > 16 || m.pass.size() > 16) std::abort();
            if (IsStorableAccountText(m.user)) {
                RewriteAccountLines("[HSUSERNAME]\n,\n", m.user, m.pass);
            }
            break;
        default:
            break;
    }
    return 0;
}
