#include "output/CsvPointWriter.hpp"

#include <gtest/gtest.h>

#include <charconv>

#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

TEST(CsvHeader, NamesAndUnits) {
  EXPECT_EQ(csv_header(true, console_elements()),
            "name,lon[deg],lat[deg],h[m],height_anomaly_ell[m],gravity_anomaly_sa[mGal],"
            "gravity_disturbance_sa[mGal],xi[arcsec],eta[arcsec],T_zz[E],T_xx[E],T_yy[E],"
            "laplace_sum[E]\n");
  EXPECT_EQ(csv_header(false, console_elements()).substr(0, 9), "lon[deg],");
  const Element two[] = {Element::eta, Element::T_zz};
  EXPECT_EQ(csv_header(false, two), "lon[deg],lat[deg],h[m],eta[arcsec],T_zz[E]\n");
}

class ShortestText : public ::testing::TestWithParam<double> {};

TEST_P(ShortestText, ReadsBackAsTheSameDouble) {
  const double x = GetParam();
  const std::string s = shortest_text(x);
  double back = 0.0;
  std::from_chars(s.data(), s.data() + s.size(), back);
  EXPECT_EQ(back, x) << s;
  // One digit fewer would not do: the 17-digit form is never longer.
  char buf[40];
  const int len17 = std::snprintf(buf, sizeof buf, "%.17g", x);
  EXPECT_LE(static_cast<int>(s.size()), len17);
}

INSTANTIATE_TEST_SUITE_P(Values, ShortestText,
                         ::testing::Values(0.1, -9.49743, 1.0 / 3.0, 6378136.3, 1e-300, -0.0,
                                           123456789.123456789));

TEST(CsvPointWriter, OneRowPerPointAtFullPrecision) {
  TempDir dir;
  const std::string path = dir.file("out.csv");
  {
    AtomicFile out(path);
    CsvPointWriter writer(out, true, console_elements());
    PointBatch batch;
    batch.add("\"A\"1 116 40.5 0", "\"A\"1", 2, Geodetic{40.5, 116, 0});
    for (int i = 1; i <= 9; ++i) batch.values.push_back(i / 10.0);
    writer.write(batch);
    ASSERT_TRUE(out.commit());
  }
  EXPECT_EQ(testing::read_file(path),
            "\"\"\"A\"\"1\",116,40.5,0,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9\n");
}

}  // namespace
}  // namespace quendrill
