/*
 * Writes a one-page PDF with a title and a creator, then searches the file's raw bytes for both
 * entries.
 */
#include <render/Renderer.h>

#include <ui/Painter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

TEST(PDFMetadataTest, TitleAndCreatorGoIntoTheDocumentInformation)
{
    // The process id keeps test runs at the same time from sharing the file.
    auto path = std::filesystem::temp_directory_path() / ("zelvo-pdf-metadata-" + std::to_string(::getpid()) + ".pdf");
    {
        Render::PDFWriter pdf(path.string(), { 612, 792 });
        ASSERT_TRUE(pdf.isOpen());
        pdf.setMetadata("My PDF File", "My Name");
        pdf.addPage([](UI::Painter& p) { p.fillRect({ 0, 0, 10, 10 }, UI::Color::black()); });
        EXPECT_TRUE(pdf.close());
        // Nothing happens on a closed writer.
        pdf.setMetadata("Late", "Late");
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::filesystem::remove(path);
    // A plain search works only while the entries are stored as uncompressed literal strings,
    // written exactly in this form.
    EXPECT_NE(bytes.str().find("/Title (My PDF File)"), std::string::npos);
    EXPECT_NE(bytes.str().find("/Creator (My Name)"), std::string::npos);
    EXPECT_EQ(bytes.str().find("Late"), std::string::npos);
}

}
