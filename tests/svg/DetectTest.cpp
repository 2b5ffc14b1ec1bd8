// Format detection over real small files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "TestFiles.h"
#include "entry/Detect.h"

namespace ik = ImagingKernel;

namespace {

// The other cases expect 0 or 3, so a negative value cannot be mistaken for a real position.
constexpr std::int32_t kAnyPosition = -1;  // a short-read failure leaves it unspecified

// Fills up with spaces at the end and never cuts: a text already `size` bytes or longer comes back
// unchanged.
std::string Padded(std::string text, std::size_t size) {
  if (text.size() < size) text.append(size - text.size(), ' ');
  return text;
}

// UTF-16 of ASCII text with a byte-order mark.
std::string Utf16(const std::string& text, bool bigEndian) {
  // The mark comes first, then two bytes per character, with the zero byte leading in big-endian
  // order and trailing in little-endian. A text of 200 characters therefore becomes 2 + 2 * 200 =
  // 402 bytes, which matters for the cases that test a minimum size in bytes.
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : text) {
    if (bigEndian) out.push_back('\0');
    out.push_back(c);
    if (!bigEndian) out.push_back('\0');
  }
  return out;
}

// 39 bytes with its line break. Together with the 63 bytes of kSvgTag that makes 102, so in the
// cases that pad both, the padding alone decides the file size.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kSvgTag = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
const std::string kMarker = "NORV XML Annotation File";

// Overwrites padding instead of inserting, so the text stays 400 bytes long whatever the offset.
// The offset must be at least 39, or the marker would damage the declaration and the case would
// fail for another reason.
std::string WithMarkerAt(std::size_t offset) {
  std::string text = Padded(kDeclaration, 400);
  return text.replace(offset, kMarker.size(), kMarker);
}

struct DetectCase {
  const char* name;
  std::string bytes;
  std::int32_t result;
  std::int32_t position;  // after detection
};

// GoogleTest calls this when it prints a parameter; without it a failure would show the raw bytes
// of the struct.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class Detection : public ::testing::TestWithParam<DetectCase> {};

// Each case goes through a real file, since the detector works on an open handle and its effect on
// the file position is part of what is checked. The file is closed before `dir` goes out of scope
// and removes the folder.
TEST_P(Detection, ClassifiesTheHeadAndLeavesTheReaderStart) {
  const DetectCase& c = GetParam();
  svgtest::TempDir dir;
  std::u16string name = svgtest::WidePath(dir.Write("case.svg", c.bytes));
  ik::FileHandle file = ik::OpenFile(name.c_str(), ik::kOpenReadFlags, ik::kOpenReadPermission);
  ASSERT_NE(file, ik::kInvalidFile);
  std::int32_t result = DetectSvgFormat(file);
  EXPECT_EQ(result, c.result) << DescribeResult(result);
  if (c.position != kAnyPosition) {
    // A seek by 0 from the current position (origin 1) reports the position without changing it.
    EXPECT_EQ(ik::SeekFile(file, 0, 1), c.position);
  }
  IgnoreCleanupResult(ik::CloseFile(file));
}

// The cases pin down the limits of the strict detector. The marker is 24 bytes long: placed at 256
// - 24 = 232 it fills bytes 232 to 255 and the file is refused, while one byte later its last
// letter falls on byte 256 and the file passes. A zero byte before the marker also hides it. Size
// has two limits: 19 bytes are a read failure, 200 bytes of valid SVG are a format failure, and
// exactly 256 bytes pass. In UTF-16 the 13 characters of "<?xml version" make 28 bytes, and 60
// characters make 122.
INSTANTIATE_TEST_SUITE_P(
    SmallFiles, Detection,
    ::testing::Values(
        DetectCase{"Declaration", Padded(kDeclaration + kSvgTag, 300), SUCCESS, 0},
        DetectCase{"Utf8ByteOrderMark", Padded("\xEF\xBB\xBF" + kDeclaration, 300), SUCCESS, 3},
        DetectCase{"AnyThreeBytesBeforeDeclaration", Padded("abc" + kDeclaration, 300), SUCCESS, 3},
        DetectCase{"Utf16LittleEndian", Utf16(Padded(kDeclaration, 200), false), SUCCESS, 0},
        DetectCase{"Utf16BigEndian", Utf16(Padded(kDeclaration, 200), true), SUCCESS, 0},
        DetectCase{"Utf16SvgTag", Utf16(Padded(kSvgTag, 200), false), SUCCESS, 0},
        DetectCase{"Utf16ShortOfFortyBytes", Utf16("<?xml version", false), ERROR_FILE_READ,
                   kAnyPosition},
        DetectCase{"Utf16ShortOf256Bytes", Utf16(Padded(kDeclaration, 60), false),
                   ERROR_FILE_FORMAT, 0},
        DetectCase{"SvgDoctype",
                   Padded("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\">\n" + kSvgTag, 300),
                   SUCCESS, 0},
        DetectCase{"OtherDoctype", Padded("<!DOCTYPE html PUBLIC \"-//W3C//DTD\">", 300),
                   ERROR_FILE_FORMAT, 0},
        DetectCase{"BareSvgTag", Padded(kSvgTag, 300), SUCCESS, 0},
        DetectCase{"UpperCaseSvgTag", Padded("<SVG width=\"10\">", 300), ERROR_FILE_FORMAT, 0},
        DetectCase{"UpperCaseDeclaration", Padded("<?XML version=\"1.0\"?>", 300),
                   ERROR_FILE_FORMAT, 0},
        DetectCase{"LeadingSpace", Padded(" " + kSvgTag, 300), ERROR_FILE_FORMAT, 0},
        DetectCase{"MarkerInsideFirst256", WithMarkerAt(100), ERROR_FILE_FORMAT, 0},
        DetectCase{"MarkerEndingAtByte255", WithMarkerAt(256 - 24), ERROR_FILE_FORMAT, 0},
        DetectCase{"MarkerCrossingByte256", WithMarkerAt(256 - 23), SUCCESS, 0},
        DetectCase{"MarkerAtByte256", WithMarkerAt(256), SUCCESS, 0},
        DetectCase{"MarkerAfterAZeroByte",
                   Padded(kDeclaration + std::string(1, '\0') + kMarker, 300), SUCCESS, 0},
        DetectCase{"MarkerAfterUtf8ByteOrderMark",
                   Padded("\xEF\xBB\xBF" + kDeclaration + "<!-- " + kMarker + " -->", 300),
                   ERROR_FILE_FORMAT, 0},
        DetectCase{"Empty", "", ERROR_FILE_READ, kAnyPosition},
        DetectCase{"OneByte", "<", ERROR_FILE_READ, kAnyPosition},
        DetectCase{"TenBytes", "<svg></svg", ERROR_FILE_READ, kAnyPosition},
        DetectCase{"NineteenBytes", Padded("<svg", 19), ERROR_FILE_READ, kAnyPosition},
        DetectCase{"ValidButOnly200Bytes", Padded(kDeclaration + kSvgTag + "</svg>", 200),
                   ERROR_FILE_FORMAT, 0},
        DetectCase{"ValidAndExactly256Bytes", Padded(kDeclaration + kSvgTag, 256), SUCCESS, 0}),
    [](const ::testing::TestParamInfo<DetectCase>& param_info) {
      // The name becomes part of the test's name, so it must be unique in this list and hold only
      // letters, digits and underscores.
      return std::string(param_info.param.name);
    });

// Both detectors must report a bad handle as a read failure, not as a file of the wrong format.
TEST(DetectionHandles, UnknownHandleIsAReadFailure) {
  EXPECT_EQ(DetectSvgFormat(ik::kInvalidFile), ERROR_FILE_READ);
  SvgContainer container;
  EXPECT_EQ(DetectSvgFormatLeniently(ik::kInvalidFile, &container), ERROR_FILE_READ);
}

// Compresses in a single deflate call, so the output buffer must hold the whole result: the 128
// spare bytes cover the gzip header and trailer and the slight growth of text too short to
// compress. `out` is then cut to the bytes really written.
std::string Gzipped(const std::string& text) {
  z_stream z{};
  // Adding 16 to the window bits (15) makes zlib write a gzip wrapper instead of its own.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(text.size() + 128, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// `container` is compared for successful cases only; in the failing rows it is just a filler.
struct LenientCase {
  const char* name;
  std::string bytes;
  std::int32_t result;
  SvgContainer container;
};

void PrintTo(const LenientCase& c, std::ostream* os) { *os << c.name; }

class LenientDetection : public ::testing::TestWithParam<LenientCase> {};

TEST_P(LenientDetection, FindsTheSvgRootAfterTheProlog) {
  const LenientCase& c = GetParam();
  svgtest::TempDir dir;
  std::u16string name = svgtest::WidePath(dir.Write("case.svg", c.bytes));
  ik::FileHandle file = ik::OpenFile(name.c_str(), ik::kOpenReadFlags, ik::kOpenReadPermission);
  ASSERT_NE(file, ik::kInvalidFile);
  SvgContainer container = SvgContainer::kPlain;
  const std::int32_t result = DetectSvgFormatLeniently(file, &container);
  EXPECT_EQ(result, c.result) << DescribeResult(result);
  if (result == SUCCESS) {
    EXPECT_EQ(container, c.container);
  }
  // Unlike the strict detector, which leaves the position at 3 after a UTF-8 byte-order mark, this
  // one must return to 0 even then, and also after a format failure. After a read failure the
  // position is not checked.
  if (result != ERROR_FILE_READ) {
    EXPECT_EQ(ik::SeekFile(file, 0, 1), 0);
  }
  IgnoreCleanupResult(ik::CloseFile(file));
}

// Files the strict detector refuses for their size or a leading space pass here.
// PrologBeforeTheRoot puts a ">" inside a comment, a processing instruction, both kinds of quotes
// and an entity value, and a "]" inside a comment of the DOCTYPE subset; a scan that stopped at
// the first such character would miss the root. The root's name must match in full after its
// prefix, so "svgx" fails, and an "<svg>" inside an unclosed comment does not count. Damaged gzip
// data is a format failure, not a read failure.
INSTANTIATE_TEST_SUITE_P(
    AnySize, LenientDetection,
    ::testing::Values(
        LenientCase{"ShortFile", "<svg/>", SUCCESS, SvgContainer::kPlain},
        LenientCase{"LeadingSpace", " \n" + kSvgTag, SUCCESS, SvgContainer::kPlain},
        LenientCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF<svg>", SUCCESS, SvgContainer::kPlain},
        LenientCase{"PrefixedRoot", "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\">", SUCCESS,
                    SvgContainer::kPlain},
        LenientCase{"PrologBeforeTheRoot",
                    kDeclaration +
                        "<!-- > --><?pi > ?>\n<!DOCTYPE svg PUBLIC \"a>\" 'b>' [\n"
                        "<!ENTITY e '>'><!-- ] > -->\n]>\n" +
                        kSvgTag,
                    SUCCESS, SvgContainer::kPlain},
        LenientCase{"Utf16", Utf16("<svg>", true), SUCCESS, SvgContainer::kPlain},
        LenientCase{"Gzip", Gzipped(kDeclaration + kSvgTag + "</svg>"), SUCCESS,
                    SvgContainer::kGzip},
        LenientCase{"GzipOfAnotherDocument", Gzipped("<html></html>"), ERROR_FILE_FORMAT,
                    SvgContainer::kPlain},
        LenientCase{"DamagedGzip", "\x1F\x8B\x08 not deflated at all", ERROR_FILE_FORMAT,
                    SvgContainer::kPlain},
        LenientCase{"AnotherRoot", kDeclaration + "<svgx/>", ERROR_FILE_FORMAT,
                    SvgContainer::kPlain},
        LenientCase{"TextBeforeTheRoot", "x<svg/>", ERROR_FILE_FORMAT, SvgContainer::kPlain},
        LenientCase{"UnclosedComment", "<!-- <svg>", ERROR_FILE_FORMAT, SvgContainer::kPlain},
        LenientCase{"AnnotationMarker", "<svg><!-- " + kMarker + " --></svg>", ERROR_FILE_FORMAT,
                    SvgContainer::kPlain},
        LenientCase{"Empty", "", ERROR_FILE_READ, SvgContainer::kPlain}),
    [](const ::testing::TestParamInfo<LenientCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
