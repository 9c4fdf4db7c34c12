#include "engine/services/archive_extractor.h"
#include "engine/services/key_value_store.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "tests/support/test_world.h"
#include "tools/pack/zip_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

using namespace raro;
using namespace raro::app;
namespace fs = std::filesystem;

namespace {

const char* kVersionFile = R"(<plist version="1.0"><dict><key>results</key><array><dict><key>Platform</key><string>android</string>
<key>Version</key><string>2.0</string></dict></array></dict></plist>)";

class ExtractionTest : public ::testing::Test {
protected:
    std::string zipPath() const { return world.dir().file("data.zip"); }
    std::string packFolder() const { return Utility::getCachepath(); }

    void writePack(const std::vector<pack::ZipEntry>& entries) const
    {
        std::string error;
        ASSERT_TRUE(pack::writeZip(zipPath(), entries, error)) << error;
    }

    bool ready() const { return Utility::getboolDefaults(PrefKey::isDownloadsuccess); }

    test::WritableWorld world;
};

TEST_F(ExtractionTest, AGoodPackReplacesTheOldOneAndRecordsItsVersion)
{
    test::writeFile(packFolder() + "old-only.txt", "from the last pack");
    test::writeFile(packFolder() + "Male/Adult/old.json", "[]");
    writePack({ { "Male/", "" }, { "Male/Adult/", "" }, { "Male/Adult/Begineers/Beauty.json", "[1]" }, { "menu.json", "[]" },
                { "README", "a file without a dot" }, { "UpdateVersion.plist", kVersionFile } });
    httpDownloader::getInstance()->readZipandExtract();
    EXPECT_TRUE(ready());
    EXPECT_FALSE(Utility::isZipError);
    EXPECT_EQ(Utility::getstringDefaults(PrefKey::localVesrionNo), "2.0");
    EXPECT_EQ(test::readFile(packFolder() + "Male/Adult/Begineers/Beauty.json"), "[1]");
    EXPECT_EQ(test::readFile(packFolder() + "README"), "a file without a dot");
    EXPECT_FALSE(fs::exists(packFolder() + "old-only.txt"));
    EXPECT_FALSE(fs::exists(packFolder() + "Male/Adult/old.json"));
    EXPECT_FALSE(fs::exists(zipPath()));
}

TEST_F(ExtractionTest, FilesWhoseFoldersComeLaterOrNeverStillExtract)
{
    writePack({ { "a/b/c.png", "c" }, { "a/", "" }, { "a/b/", "" }, { "x/y/z.json", "z" }, { "UpdateVersion.plist", kVersionFile } });
    httpDownloader::getInstance()->readZipandExtract();
    EXPECT_TRUE(ready());
    EXPECT_EQ(test::readFile(packFolder() + "a/b/c.png"), "c");
    EXPECT_EQ(test::readFile(packFolder() + "x/y/z.json"), "z");
}

TEST_F(ExtractionTest, TraversalNamesAndLinksWriteNothingOutsideThePackFolder)
{
    const std::vector<std::string> hostile = { "../x", "a/../../x", "/abs", "..\\x", "C:\\x", "C:x", "a\\..\\..\\x" };
    for (const auto& name : hostile)
        EXPECT_FALSE(isSafeEntryName(name)) << name;
    EXPECT_TRUE(isSafeEntryName("a/b..c/d.png"));
    EXPECT_TRUE(isSafeEntryName("./a.png"));

    std::vector<pack::ZipEntry> entries;
    for (const auto& name : hostile)
        entries.push_back({ name, "escaped" });
    entries.push_back({ "link", "../../outside-target" });
    entries.push_back({ "UpdateVersion.plist", kVersionFile });
    writePack(entries);
    // Make "link" a symbolic link entry.
    int code = 0;
    zip_t* archive = zip_open(zipPath().c_str(), 0, &code);
    ASSERT_NE(archive, nullptr);
    zip_int64_t link = zip_name_locate(archive, "link", 0);
    ASSERT_GE(link, 0);
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(link), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    ASSERT_EQ(zip_close(archive), 0);

    test::EventRecorder events;
    httpDownloader::getInstance()->readZipandExtract();
    EXPECT_TRUE(ready());
    std::vector<std::string> inWritable;
    for (const auto& item : fs::recursive_directory_iterator(world.dir().path()))
        inWritable.push_back(fs::relative(item.path(), world.dir().path()).generic_string());
    for (const auto& path : inWritable) {
        EXPECT_TRUE(path.rfind("Raro", 0) == 0 || path.rfind("preferences", 0) == 0 || path == "bundle") << path;
        EXPECT_NE(path, "Raro/link");
    }
    EXPECT_FALSE(fs::exists(world.dir().file("x")));
    EXPECT_FALSE(fs::exists("/abs"));
    EXPECT_EQ(events.named("log").size(), hostile.size() + 1);
}

TEST_F(ExtractionTest, ABrokenArchiveIsNeverReportedReady)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
        bool logsCorrupt;
    };
    auto truncate = [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); };
    auto flipStoredByte = [](const std::string& path) {
        std::string bytes = test::readFile(path);
        auto at = bytes.find("PAYLOAD-PAYLOAD");
        bytes[at] = 'X';
        test::writeFile(path, bytes);
    };
    const Case cases[] = {
        { "truncated", truncate, true },
        { "crc", flipStoredByte, false },
        { "not a zip", [](const std::string& path) { test::writeFile(path, "<html>not found</html>"); }, true },
    };
    for (const auto& row : cases) {
        Utility::isZipError = false;
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, true);
        writePack({ { "UpdateVersion.plist", kVersionFile }, { "big.txt", std::string(300000, 'a') } });
        // A stored (not deflated) entry whose bytes can be found and damaged in the file.
        int code = 0;
        zip_t* archive = zip_open(zipPath().c_str(), 0, &code);
        std::string payload = "PAYLOAD-PAYLOAD-PAYLOAD";
        zip_source_t* source = zip_source_buffer(archive, payload.data(), payload.size(), 0);
        zip_int64_t index = zip_file_add(archive, "payload.txt", source, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        ASSERT_EQ(zip_close(archive), 0);
        row.damage(zipPath());
        test::EventRecorder events;
        httpDownloader::getInstance()->readZipandExtract();
        EXPECT_FALSE(ready()) << row.what;
        EXPECT_TRUE(Utility::isZipError) << row.what;
        bool corrupt = false;
        for (const auto& line : events.named("log"))
            corrupt = corrupt || line.fields.at("text").asString() == "zip file corrupt";
        EXPECT_EQ(corrupt, row.logsCorrupt) << row.what;
        EXPECT_FALSE(fs::exists(packFolder() + "payload.txt")) << row.what;
    }
}

TEST_F(ExtractionTest, AnEmptyArchiveOrAMissingVersionFileFailsTheExtraction)
{
    writePack({});
    httpDownloader::getInstance()->readZipandExtract();
    EXPECT_FALSE(ready());
    EXPECT_TRUE(Utility::isZipError);

    Utility::isZipError = false;
    writePack({ { "menu.json", "[]" } });
    httpDownloader::getInstance()->readZipandExtract();
    EXPECT_FALSE(ready());
    EXPECT_TRUE(Utility::isZipError);
    EXPECT_TRUE(fs::exists(packFolder() + "menu.json")); // the files stay; the pack is not ready
}

TEST(PathShapeTest, IsDirectoryKeepsItsMeaning)
{
    EXPECT_TRUE(httpDownloader::isDirectory(""));
    EXPECT_TRUE(httpDownloader::isDirectory("abc"));
    EXPECT_TRUE(httpDownloader::isDirectory("a.b/c"));
    EXPECT_TRUE(httpDownloader::isDirectory("Raro/images/"));
    EXPECT_FALSE(httpDownloader::isDirectory("a/b.c"));
}

TEST(FormValueTest, ValuesArePercentEncodedAndPlainValuesStayAsTheyAre)
{
    EXPECT_EQ(httpDownloader::formValue("14"), "14");
    EXPECT_EQ(httpDownloader::formValue("2.1.5"), "2.1.5");
    EXPECT_EQ(httpDownloader::formValue("1.0&gameId=99"), "1.0%26gameId%3D99");
    EXPECT_EQ(httpDownloader::formValue("a b+c"), "a%20b%2Bc");
}

}
