#include "core/Elements.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "core/Errors.hpp"

namespace quendrill {
namespace {

// Every name and alias selects one element only, and the table is in the order of Element.
TEST(ElementTable, NamesAndAliasesAreUniqueAndRowsFollowTheEnum) {
  std::set<std::string> seen;
  int row = 0;
  for (const ElementInfo& e : element_table()) {
    EXPECT_EQ(static_cast<int>(e.id), row++);
    EXPECT_TRUE(seen.insert(std::string(e.name)).second) << e.name;
    std::string_view aliases = e.aliases;
    while (!aliases.empty()) {
      const std::size_t comma = aliases.find(',');
      const std::string alias(aliases.substr(0, comma));
      EXPECT_TRUE(seen.insert(alias).second) << alias;
      EXPECT_EQ(find_element(alias), e.id) << alias;
      if (comma == std::string_view::npos) break;
      aliases.remove_prefix(comma + 1);
    }
    EXPECT_NE(e.formula, nullptr) << e.name;
    EXPECT_FALSE(e.long_name.empty()) << e.name;
    EXPECT_FALSE(e.definition.empty()) << e.name;
    EXPECT_FALSE(element_reference(e.id).empty()) << e.name;
  }
}

// The names a user selects elements by: table names in any case, the grid command's older
// names, and the numbers 1..9 of the console program's order.
struct NameCase {
  const char* name;
  Element element;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
class ElementByName : public ::testing::TestWithParam<NameCase> {};
TEST_P(ElementByName, Resolves) { EXPECT_EQ(find_element(GetParam().name), GetParam().element); }
INSTANTIATE_TEST_SUITE_P(
    Names, ElementByName,
    ::testing::Values(NameCase{"height_anomaly_ell", Element::height_anomaly_ell},
                      NameCase{"HEIGHT_ANOMALY_ELL", Element::height_anomaly_ell},
                      NameCase{"zeta", Element::height_anomaly_ell},
                      NameCase{"anomaly", Element::gravity_anomaly_sa},
                      NameCase{"disturbance", Element::gravity_disturbance_sa},
                      NameCase{"Tzz", Element::T_zz}, NameCase{"t_rr", Element::T_zz},
                      NameCase{"Tsum", Element::laplace_sum},
                      NameCase{"1", Element::height_anomaly_ell}, NameCase{"5", Element::eta},
                      NameCase{"9", Element::laplace_sum}));

TEST(ElementByName, UnknownNamesAreUsageErrorsListingTheKnownOnes) {
  for (const char* name : {"geoidd", "", "0", "10", "zeta "}) {
    try {
      find_element(name);
      FAIL() << name;
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find("known: height_anomaly_ell, gravity_anomaly_sa"),
                std::string::npos)
          << e.what();
    }
  }
}

TEST(ElementList, OrderAsGivenEachOnceAllForEmpty) {
  const auto all = parse_element_list("");
  ASSERT_EQ(all.size(), console_elements().size());
  EXPECT_EQ(parse_element_list("all"), all);
  EXPECT_EQ(parse_element_list("eta,zeta,T_xx"),
            (std::vector<Element>{Element::eta, Element::height_anomaly_ell, Element::T_xx}));
  EXPECT_THROW(parse_element_list("zeta,height_anomaly_ell"), UsageError);  // the same twice
  EXPECT_THROW(parse_element_list("zeta,"), UsageError);
}

// The unit factors from SI: 1 mGal = 1e-5 m/s^2, 1 E = 1e-9 s^-2, 1 rad = 206264.806...".
TEST(ElementUnits, FactorsAndTitles) {
  EXPECT_EQ(units::milligal.per_si, 1e5);
  EXPECT_EQ(units::eotvos.per_si, 1e9);
  EXPECT_NEAR(units::arcsecond.per_si, 206264.80624709636, 1e-9);
  EXPECT_EQ(column_title(Element::gravity_anomaly_sa), "gravity_anomaly_sa[mGal]");
  EXPECT_EQ(column_title(Element::T_zz), "T_zz[E]");
  EXPECT_EQ(element_info(Element::T_zz).unit->cf, "1e-9 s-2");
}

// The formulas on a field with known series: T = (GM/r) T0 and so on (see FieldAtPoint).
TEST(ElementFormulas, FollowTheDefinitions) {
  FieldAtPoint f;
  std::array<double, series_count> S{};
  f.series = S.data();
  S[series_T] = 2e-6;
  S[series_radial1] = 3e-6;
  S[series_radial2] = 5e-6;
  S[series_theta1] = 7e-6;
  S[series_theta2] = 11e-6;
  S[series_east1] = 13e-6;
  S[series_east2] = 17e-6;
  f.GM_r = 6.25e7;
  f.GM_r2 = 9.8;
  f.GM_r3 = 1.5e-6;
  f.gamma = 9.81;
  auto value = [&](Element e) { return element_info(e).formula(f); };
  EXPECT_DOUBLE_EQ(value(Element::height_anomaly_ell), 6.25e7 * 2e-6 / 9.81);
  EXPECT_DOUBLE_EQ(value(Element::gravity_anomaly_sa), 9.8 * (3e-6 - 4e-6) * 1e5);
  EXPECT_DOUBLE_EQ(value(Element::gravity_disturbance_sa), 9.8 * 3e-6 * 1e5);
  EXPECT_DOUBLE_EQ(value(Element::xi), 9.8 / 9.81 * 7e-6 * 206264.80624709636);
  EXPECT_DOUBLE_EQ(value(Element::eta), -9.8 / 9.81 * 13e-6 * 206264.80624709636);
  EXPECT_DOUBLE_EQ(value(Element::T_zz), 1.5e-6 * 5e-6 * 1e9);
  EXPECT_DOUBLE_EQ(value(Element::T_xx), 1.5e-6 * (11e-6 - 3e-6) * 1e9);
  EXPECT_DOUBLE_EQ(value(Element::T_yy), 1.5e-6 * (17e-6 - 3e-6) * 1e9);
  EXPECT_DOUBLE_EQ(value(Element::laplace_sum),
                   value(Element::T_zz) + value(Element::T_xx) + value(Element::T_yy));
  // At a pole T_yy is what Laplace's equation leaves.
  f.pole = true;
  EXPECT_DOUBLE_EQ(value(Element::T_yy), -(value(Element::T_zz) + value(Element::T_xx)));
  EXPECT_EQ(value(Element::laplace_sum), 0.0);
}

}  // namespace
}  // namespace quendrill
