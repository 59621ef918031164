// The tables that describe the result records: every field inside its
// record, none overlapping, only padding left over, and the fields a fit
// and a screen row share named alike and holding the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model_support.h"

namespace vornak_model_test {
namespace {

int storage(int32_t type) {
  switch (type) {
    case VORNAK_FIELD_FLOAT32:
    case VORNAK_FIELD_FLOAT64:
    case VORNAK_FIELD_INT64:
    case VORNAK_FIELD_ROW:
      return 8;
    case VORNAK_FIELD_INT32:
    case VORNAK_FIELD_FIT_STATUS:
    case VORNAK_FIELD_COLUMN_STATUS:
      return 4;
  }
  return -1;
}

// Fields sorted by offset, each of its type's size and aligned to it,
// within the record, apart, and with gaps no wider than alignment needs.
// `hole`: the offset of a member the table leaves out, or -1.
void expect_layout(const vornak_record* r, int64_t size, int64_t hole = -1) {
  SCOPED_TRACE(r->name);
  EXPECT_EQ(r->size, size);
  std::set<std::string> names;
  std::map<int64_t, const vornak_field*> by_offset;
  for (int64_t k = 0; k < r->count; ++k) {
    const vornak_field& f = r->fields[k];
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(names.insert(f.name).second) << "named twice";
    EXPECT_EQ(f.size, storage(f.type));
    EXPECT_EQ(f.offset % f.size, 0);
    EXPECT_GT(std::strlen(f.doc), 0u);
    EXPECT_TRUE(by_offset.emplace(f.offset, &f).second) << "offset twice";
  }
  int64_t end = 0;
  for (const auto& [offset, f] : by_offset) {
    EXPECT_GE(offset, end) << f->name << " overlaps the field before it";
    if (end != hole) {
      EXPECT_LT(offset - end, f->size) << "a hole before " << f->name;
    }
    end = offset + f->size;
  }
  EXPECT_LE(end, size);
  EXPECT_LT(size - end, 8) << "a hole at the end";
}

TEST(Fields, EveryRecordIsCoveredByItsFields) {
  expect_layout(vornak_fit_record(), sizeof(vornak_fit));
  expect_layout(vornak_km_step_record(), sizeof(vornak_km_step));
  // A screen row's fit has no flags of its own: the row's status says it.
  const vornak_record* row = vornak_screen_row_record();
  expect_layout(row, sizeof(vornak_screen_row),
                offsetof(vornak_screen_row, fit.flags));
}

const vornak_field* find(const vornak_record* r, const std::string& name) {
  for (int64_t k = 0; k < r->count; ++k)
    if (name == r->fields[k].name) return &r->fields[k];
  return nullptr;
}

// A screen row shows every field of a fit under the fit's name, in the
// fit's order, with the same type, and reads the bits vornak_fit_at gives.
TEST(Fields, AScreenRowShowsTheFitsFieldsUnderTheirNames) {
  const vornak_record* fit = vornak_fit_record();
  const vornak_record* row = vornak_screen_row_record();
  Table t = synthetic(7, 200, 30);
  const Handle d = prepare(t);
  const vornak_fit alone = fit_at(d.get(), 0.0);
  vornak_screen_row screened;
  ASSERT_EQ(vornak_screen(t.n(), t.time.data(), t.status.data(), t.x.data(),
                          VORNAK_FLOAT64, 1, 1, t.n(), nullptr, 0.0, nullptr,
                          nullptr, &screened),
            VORNAK_OK);
  int64_t last = -1;
  for (int64_t k = 0; k < fit->count; ++k) {
    const vornak_field& f = fit->fields[k];
    SCOPED_TRACE(f.name);
    const vornak_field* s = find(row, f.name);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(s - row->fields, last) << "out of the fit's order";
    last = s - row->fields;
    if (f.type == VORNAK_FIELD_FIT_STATUS) {
      EXPECT_EQ(s->type, VORNAK_FIELD_COLUMN_STATUS);
      EXPECT_STREQ(vornak_fit_status_name(alone.flags),
                   vornak_column_status_name(screened.status));
      continue;
    }
    EXPECT_EQ(s->type, f.type);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&alone) + f.offset,
                          reinterpret_cast<const char*>(&screened) + s->offset,
                          f.size),
              0);
  }
  EXPECT_STREQ(find(fit, "coef")->name, "coef");
  EXPECT_EQ(find(fit, "score_test.p")->offset,
            static_cast<int64_t>(offsetof(vornak_fit, score_test.p)));
}

// The fields a table marks VORNAK_FIELD_NEEDS_ESTIMATE are exactly those a
// score-test screen leaves without a value (NaN, or 0 for a count); a fit
// and a screen row mark the same fields.
TEST(Fields, TheEstimatedFieldsAreThoseAScoreTestScreenLeavesOut) {
  const vornak_record* fit = vornak_fit_record();
  const vornak_record* row = vornak_screen_row_record();
  Table t = synthetic(7, 200, 30);
  vornak_options o;
  vornak_options_init(&o);
  o.no_fit = 1;
  vornak_screen_row tested;
  ASSERT_EQ(vornak_screen(t.n(), t.time.data(), t.status.data(), t.x.data(),
                          VORNAK_FLOAT64, 1, 1, t.n(), &o, 0.0, nullptr,
                          nullptr, &tested),
            VORNAK_OK);
  ASSERT_EQ(tested.status, VORNAK_COLUMN_OK);
  int estimated = 0;
  for (int64_t k = 0; k < row->count; ++k) {
    const vornak_field& f = row->fields[k];
    SCOPED_TRACE(f.name);
    const char* at = reinterpret_cast<const char*>(&tested) + f.offset;
    bool absent = false;
    if (f.type == VORNAK_FIELD_FLOAT32 || f.type == VORNAK_FIELD_FLOAT64) {
      double v;
      std::memcpy(&v, at, sizeof v);
      absent = std::isnan(v);
    } else if (f.type == VORNAK_FIELD_INT32) {
      int32_t v;
      std::memcpy(&v, at, sizeof v);
      absent = v == 0 && (f.flags & VORNAK_FIELD_NEEDS_ESTIMATE);
    }
    EXPECT_EQ(absent, (f.flags & VORNAK_FIELD_NEEDS_ESTIMATE) != 0);
    estimated += (f.flags & VORNAK_FIELD_NEEDS_ESTIMATE) != 0;
    if (const vornak_field* g = find(fit, f.name)) {
      EXPECT_EQ(g->flags, f.flags);
    }
  }
  EXPECT_GT(estimated, 10);
}

TEST(Fields, StatusNames) {
  EXPECT_STREQ(vornak_fit_status_name(0), "ok");
  EXPECT_STREQ(vornak_fit_status_name(VORNAK_FIT_ZERO), "ok");
  EXPECT_STREQ(vornak_fit_status_name(VORNAK_FIT_MONOTONE), "monotone");
  EXPECT_STREQ(vornak_fit_status_name(VORNAK_FIT_NO_VARIATION), "no_variation");
  std::set<std::string> names;
  for (int32_t s = -1; s < 40; ++s)
    if (std::strcmp(vornak_strerror(s), "unknown status") != 0)
      EXPECT_TRUE(names.insert(vornak_status_name(s)).second) << s;
    else
      EXPECT_STREQ(vornak_status_name(s), "unknown") << s;
  EXPECT_STREQ(vornak_status_name(VORNAK_E_COVARIATE), "covariate");
}

}  // namespace
}  // namespace vornak_model_test

namespace vornak_model_test {
namespace {

struct Named {
  const char* name;
  Table table;
  vornak_options options;
  vornak_status status;
  const char* argument;
  int64_t row;  // 1-based, 0 for none
  double value;
  const char* reason;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const vornak_options kOne{1, VORNAK_MISSING_FAIL, 1, 0};

Table rows3(std::vector<double> time, std::vector<int32_t> status,
            std::vector<double> x) {
  return Table{std::move(time), std::move(x), std::move(status)};
}

// Every refusal names its argument, the 1-based row, the value and why.
TEST(Errors, TheArgumentRowValueAndReasonOfEachRefusal) {
  const Named cases[] = {
      {"time", rows3({1, kInf, 3}, {1, 0, 1}, {0, 1, 2}), kOne, VORNAK_E_TIME,
       "time", 2, kInf, "times must be finite"},
      {"status", rows3({1, 2, 3}, {1, 0, 3}, {0, 1, 2}), kOne, VORNAK_E_STATUS,
       "status", 3, 3, "it must be 1 (event) or 0 (censored)"},
      {"two_beside_a_one", rows3({1, 2, 3}, {0, 2, 1}, {0, 1, 2}), kOne,
       VORNAK_E_STATUS, "status", 2, 2, "it must be 1 (event) or 0 (censored)"},
      {"coded_one_two", rows3({1, 2, 3}, {0, 2, 0}, {0, 1, 2}), kOne,
       VORNAK_E_STATUS, "event", 2, 2,
       "no status is 1: the statuses look coded 1/2, with 2 for an event; "
       "make 2 the event code"},
      {"x", rows3({1, 2, 3}, {1, 0, 1}, {0, 1e39, 2}), kOne, VORNAK_E_COVARIATE,
       "x", 2, 1e39, "beyond the float32 range (|x| <= 3.40282347e+38)"},
      {"missing_x", rows3({1, 2, 3}, {1, 0, 1}, {0, 1, kNaN}), kOne,
       VORNAK_E_MISSING, "x", 3, kNaN, "missing"},
      {"no_events", rows3({1, 2, 3}, {0, 0, 0}, {0, 1, 2}), kOne,
       VORNAK_E_NO_EVENTS, "status", 0, kNaN,
       "no events: no status equals the event code 1"},
  };
  for (const Named& c : cases) {
    SCOPED_TRACE(c.name);
    vornak_data* d = nullptr;
    EXPECT_EQ(
        vornak_data_new(c.table.n(), c.table.time.data(), c.table.status.data(),
                        c.table.x.data(), VORNAK_FLOAT64, &c.options, &d),
        c.status);
    EXPECT_STREQ(vornak_error_argument(), c.argument);
    EXPECT_EQ(vornak_error_row(), c.row);
    EXPECT_EQ(vornak_errindex(), c.row - 1);
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(vornak_error_value()));
    else
      EXPECT_EQ(vornak_error_value(), c.value);
    EXPECT_STREQ(vornak_error_reason(), c.reason);
    EXPECT_NE(std::strstr(vornak_errmsg(), c.reason), nullptr);
  }
  // Kaplan-Meier curves read the status by the same rule.
  const Table coded = rows3({1, 2, 3}, {0, 2, 0}, {0, 1, 2});
  std::vector<vornak_km_step> steps(3);
  int64_t count = 0;
  EXPECT_EQ(vornak_km(3, coded.time.data(), coded.status.data(), nullptr,
                      nullptr, steps.data(), 3, &count),
            VORNAK_E_STATUS);
  EXPECT_STREQ(vornak_error_argument(), "event");
}

// A penalty names lams and its element; a path's warning names the first
// fit without estimate the same way, with the fit's own sentence.
TEST(Errors, PenaltiesAndThePathsWarning) {
  const Table monotone = rows3({1, 2, 3}, {1, 1, 0}, {3, 2, 1});
  const Handle d = prepare(monotone);
  const double lams[] = {0, -1};
  std::vector<vornak_fit> fits(2);
  EXPECT_EQ(vornak_path(d.get(), lams, 2, fits.data()), VORNAK_E_ARGUMENT);
  EXPECT_STREQ(vornak_error_argument(), "lams");
  EXPECT_EQ(vornak_error_row(), 2);
  EXPECT_EQ(vornak_error_value(), -1);
  const double fine[] = {0, 0};
  EXPECT_EQ(vornak_path(d.get(), fine, 2, fits.data()), VORNAK_NO_ESTIMATE);
  EXPECT_STREQ(vornak_error_argument(), "lams");
  EXPECT_EQ(vornak_error_row(), 1);
  const std::string reason = vornak_error_reason();
  EXPECT_EQ(std::string(vornak_errmsg()), "lams[0]: " + reason);
  vornak_fit one;
  EXPECT_EQ(vornak_fit_at(d.get(), 0, &one), VORNAK_NO_ESTIMATE);
  EXPECT_STREQ(vornak_error_argument(), "");
  EXPECT_EQ(vornak_error_row(), 0);
  EXPECT_EQ(vornak_error_reason(), reason);
  EXPECT_STREQ(vornak_fit_note(&one),
               "no finite estimate: the likelihood keeps rising as coef goes "
               "to +infinity");
  EXPECT_STREQ(vornak_fit_note(&fits[0]), vornak_fit_note(&one));
  one.direction = -1;
  EXPECT_NE(std::strstr(vornak_fit_note(&one), "-infinity"), nullptr);
  one.flags = 0;
  EXPECT_STREQ(vornak_fit_note(&one), "");
}

}  // namespace
}  // namespace vornak_model_test
