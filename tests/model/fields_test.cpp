// The tables that describe the result records: every field inside its
// record, none overlapping, only padding left over, and the fields a fit
// and a screen row share named alike and holding the same bits.
#include <gtest/gtest.h>

#include <cstring>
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
