// Dialog 136 uploading "HighScore.dat": the frames byte for byte, the stored server tables and
// the byte count, and only whole files sent.
#include "highscore/UploaderTestSupport.h"

namespace qv::test {
namespace {

// The rows name only the fields they set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
std::vector<Row> UploadRows() {
    // The log that each successful upload leaves: the shared lines up to the connection, then
    // sending, sent, receiving the tables, checking the ranks and the ranks arriving. Both upload
    // rows reuse it.
    const auto uploadLog =
        Lines(kUntilConnected, {kSending, kSent, kReceivingTables, kCheckingRanks, kRanksIn});
    std::vector<Row> rows = {
        {.name = "upload on code 2",
         .serve =
             [](FakeHighScoreServer& s, UploaderTest& t) {
                 ServerConnection c = Connected(s, 2, "abcd", "pw");
                 c.Accept();
                 // Accepted(77, 2) is the server's go-ahead in the first row. The second row
                 // answers with a bare message of type 6 instead, and both replies lead to an
                 // upload.
                 c.Data(Accepted(77, 2));
                 // ServeUpload takes the client's upload and answers with the test's server file.
                 // Only the kRanks answer brings the rank box; the kNoRanks answer in the next row
                 // shows no box.
                 ServeUpload(c, t.local_, t.serverFile_, kRanks);
             },
         .log = uploadLog,
         .boxes = {kRankBox}},
        {.name = "upload on type 6",
         .serve =
             [](FakeHighScoreServer& s, UploaderTest& t) {
                 ServerConnection c = Connected(s, 2, "abcd", "pw");
                 c.Accept();
                 c.Data(Msg({6}));
                 ServeUpload(c, t.local_, t.serverFile_, kNoRanks);
             },
         .log = uploadLog},
        {.name = "a drop before the acknowledgement of 7",
         .serve =
             [](FakeHighScoreServer& s, UploaderTest& t) {
                 ServerConnection c = Connected(s, 2, "abcd", "pw");
                 c.Accept();
                 c.Data(Accepted(77, 2));
                 const Bytes f = c.ReadFrame();
                 // The first 10 bytes of the frame are skipped. The rest must be message {7, 5728}
                 // followed by the local file unchanged, and 5728 is the only file size that is
                 // ever sent.
                 EXPECT_EQ(Bytes(f.begin() + 10, f.end()), Cat(Msg({7, 5728}), t.local_));
                 // Closing the connection before any acknowledgement ends the run with result 2,
                 // and its log stops after the sending line.
                 c.Close();
             },
         .log = Lines(kUntilConnected, {kSending}),
         .result = 2},
    };
    return rows;
}
#pragma GCC diagnostic pop

TEST_F(UploaderTest, UploadsEndWithTheirLogBoxesAndCode) {
    RunRows(UploadRows());
}

TEST_F(UploaderTest, AnUploadStoresTheServersTablesAndCountsItsKBytes) {
    Serve(true, Answers::kOne);
    Run(nullptr, 1);
    ServerConnection c = Connected(*server_, 2, "abcd", "pw");
    c.Accept();
    c.Data(Accepted(77, 2));
    // Three tables, as the expected traffic counts them.
    const Bytes threeTables = Enciphered(BuildHighScoreImage([] {
        HighScoreTables t;
        MakeDefaultHighScores(&t);
        t.list.front().score[0] = 4242;
        return t;
    }()));
    ServeUpload(c, local_, threeTables, kRanks);
    Finish();
    EXPECT_EQ(run_.get(), 1);
    // ServerHS.dat must hold the server's bytes exactly as they were sent.
    EXPECT_EQ(folder_.Read("ServerHS.dat"), std::string(threeTables.begin(), threeTables.end()));
    {
        // The global ServerHighScores is read only while holding the recursive HighScoreLock.
        const std::lock_guard<std::recursive_mutex> lock(HighScoreLock());
        ASSERT_EQ(ServerHighScores.list.size(), 3u);
        EXPECT_EQ(ServerHighScores.list.front().score[0], 4242);
    }
    const auto o = dialogs_.Openings().back();
    // The progress line and a bar of 100 show that the whole exchange was counted.
    EXPECT_EQ(o.bytes, "送信済みデータ ： 11/11 KBytes");
    EXPECT_EQ(o.bar, 100);
}

TEST_F(UploaderTest, OnlyAFileOfExactly5728BytesIsSent) {
    // One file far too short, one a byte short and one a byte too long. Each must be refused.
    for (const std::size_t size : {std::size_t{5000}, std::size_t{5727}, std::size_t{5729}}) {
        SCOPED_TRACE(size);
        // The boxes are cleared each round so that ExpectBoxes sees only this size's boxes.
        boxes_.Clear();
        Bytes file = local_;
        file.resize(size, 0x5A);
        folder_.Write("HighScore.dat", file);
        Serve(true, Answers::kOne);
        Run(nullptr, 1);
        ServerConnection c = Connected(*server_, 2, "abcd", "pw");
        c.Accept();
        c.Data(Accepted(77, 2));
        // After the acceptance the client sends nothing at all.
        EXPECT_TRUE(c.ReadData().empty()) << "a message was sent";
        Finish();
        EXPECT_EQ(run_.get(), 2);
        EXPECT_EQ(WithoutTrailingCuts(SplitLog(dialogs_.Openings().back().log)),
                  Lines(kUntilConnected, {kSending}));
        ExpectBoxes({});  // a failed upload shows nothing
        // A refused file is left on disk untouched.
        EXPECT_EQ(folder_.Read("HighScore.dat"), std::string(file.begin(), file.end()));
        // The fakes are dropped so that the next size's Serve starts with new ones.
        server_.reset();
        web_.reset();
    }
}

}  // namespace
}  // namespace qv::test
