// Report categories and variable tables: every accessor family reads the
// model value it names, the item lists follow the river and keep their
// selections, and lookups match names whole.
#include "modes/report_vars.h"

#include "engine/records.h"
#include "support/fixture_river.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

class ReportVars : public ::testing::Test {
protected:
    // The item lists are kept between calls, so they are freed after the river is built and again
    // before it is destroyed. This keeps any list from holding another river's items.
    void SetUp() override
    {
        FixtureRiver::build();
        free_report_lists();
    }
    void TearDown() override
    {
        free_report_lists();
        FixtureRiver::destroy();
    }
};

// Finds a table row by exact name and returns null when no row has it.
const report_var *row_named(const report_var *table, const char *name)
{
    for (const report_var *r = table; r->name != nullptr; ++r)
        if (std::strcmp(r->name, name) == 0)
            return r;
    return nullptr;
}

// Returns the position of name in the list, or -1 when it is absent.
int index_of(const report_struct *list, const std::string &name)
{
    for (int i = 0; i < list->count; ++i)
        if (list->names[static_cast<size_t>(i)] == name)
            return i;
    return -1;
}

// set writes a distinctive value into the model and returns the record that the row's get reads.
// index picks the second-level entry, such as the species, and element picks the array element.
struct AccessorCase {
    const report_var *table;
    const char *name;
    std::function<const void *()> set;  // stores the value, returns the record
    int index;                          // second-level entry
    int element;
    float expected_float;               // for float kinds
    int expected_int;                   // for int kinds
};

TEST_F(ReportVars, AccessorsReadTheNamedModelValues)
{
    river_segment *lower = FixtureRiver::seg("Lower Dam");
    river_segment *hw = FixtureRiver::seg("Main Headwater");
    river_segment *reach = FixtureRiver::seg("Fork Reach");
    // Numbered parameter names count from one and the param array from zero: tdg_day_parm3 reads
    // param[2] and MigrEqn_parm6 reads param[5]. The "_type" rows read the equation's id.
    const AccessorCase cases[] = {
        {dam_vars, "spill_cap", [&] { lower->dam->spill_cap = 12.5f; return lower->dam.get(); }, 0, 0, 12.5f, 0},
        {dam_vars, "powerhouse_priority", [&] { lower->dam->powerhouse_priority = 3; return lower->dam.get(); }, 0, 0, 0, 3},
        {dam_vars, "tdg_day_type", [&] { lower->dam->nsat_day_equation.id = 41; return lower->dam.get(); }, 0, 0, 0, 41},
        {dam_vars, "tdg_day_parm3", [&] { lower->dam->nsat_day_equation.param[2].value = 7.25f; return lower->dam.get(); }, 0, 0, 7.25f, 0},
        {dam_vars, "tdg_backup_b", [&] { lower->dam->nsat_backup_equation.param[1].value = 0.5f; return lower->dam.get(); }, 0, 0, 0.5f, 0},
        {dam_spec_vars, "spill_mort_high", [&] { lower->dam->species_data[1].spill_mort_high = 0.07f; return lower->dam.get(); }, 1, 0, 0.07f, 0},
        {dam_spec_vars, "fge_t0", [&] { lower->dam->species_data[0].fge_equation.param[2].value = 33.0f; return lower->dam.get(); }, 0, 0, 33.0f, 0},
        {dam_spec_vars, "spill_type", [&] { lower->dam->species_data[1].spill_equation.id = 17; return lower->dam.get(); }, 1, 0, 0, 17},
        {dam_spec_vars, "delay_Bdate", [&] { lower->dam->species_data[1].delay_equation.param[4].value = 140.0f; return lower->dam.get(); }, 1, 0, 140.0f, 0},
        {headwater_vars, "mod_coeffs_a", [&] { hw->headw->mod_coeffs_a[3] = 2.5f; return hw->headw.get(); }, 0, 3, 2.5f, 0},
        {headwater_vars, "mod_end_hi_sigma", [&] { hw->headw->mod_end_hi_sigma = 200; return hw->headw.get(); }, 0, 0, 0, 200},
        {reach_spec_vars, "pred_mean", [&] { reach->reach->pred_mean[1] = 4.5f; return reach->reach.get(); }, 1, 0, 4.5f, 0},
        {reach_vars, "loss_max", [&] { reach->reach->loss_max = 0.75f; return reach->reach.get(); }, 0, 0, 0.75f, 0},
        {species_vars, "v_var", [&] { specs[1].stock.v_var = 9.0f; return &specs[1]; }, 0, 0, 9.0f, 0},
        {species_vars, "gmort_crit", [&] { specs[0].gas_mort_eqn.param[2].value = 21.0f; return &specs[0]; }, 0, 0, 21.0f, 0},
        {species_vars, "MigrEqn_parm6", [&] { specs[0].stock.migration_eqn.param[5].value = 1.5f; return &specs[0]; }, 0, 0, 1.5f, 0},
        {stock_vars, "PredTemp_type", [&] { stocks[0]->pred_temp_response_eqn.id = 47; return stocks[0].get(); }, 0, 0, 0, 47},
        {run_vars, "ufree", [&] { current->ufree = 0.3f; return current; }, 0, 0, 0.3f, 0},
        {run_vars, "mortality_class", [&] { current->mortality_class = 1; return current; }, 0, 0, 0, 1},
    };
    for (const AccessorCase &c : cases) {
        SCOPED_TRACE(c.name);
        const report_var *row = row_named(c.table, c.name);
        ASSERT_NE(row, nullptr);
        // set runs before get, so get sees the value just stored.
        const void *record = c.set();
        const report_value v = row->get(record, c.index, c.element);
        EXPECT_EQ(v.present, 1);
        if (row->vartype == RV_INT || row->vartype == RV_SPEC_INT)
            EXPECT_EQ(v.i, c.expected_int);
        else
            EXPECT_FLOAT_EQ(v.f, c.expected_float);
    }
    // A species index the record has no entry for reads as absent.
    EXPECT_EQ(row_named(dam_spec_vars, "spill_mort_high")->get(lower->dam.get(), 5, 0).present, 0);
    // The period lists are the dam's own.
    const report_var *spill = row_named(dam_vars, "planned_spill");
    EXPECT_EQ(spill->count, 0);
    // get returns the dam's own planned_spill pointer, and this row has count 0.
    EXPECT_EQ(spill->get(lower->dam.get(), 0, 0).period, lower->dam->planned_spill);
}

TEST_F(ReportVars, NameListsAreBuiltOnceInTableOrder)
{
    const char *const *names = get_headwater_varnames();
    ASSERT_NE(names, nullptr);
    // A second call returns the same pointer, so the name array is built only once.
    EXPECT_EQ(get_headwater_varnames(), names);
    int n = 0;
    for (; names[n] != nullptr; ++n)
        EXPECT_STREQ(names[n], headwater_vars[n].name);
    // The ten names follow headwater_vars row for row and end with a null entry.
    EXPECT_EQ(n, 10);
    // The statistics table places fpe after postmort_transport_total.
    const char *const *out = get_output_varnames();
    EXPECT_STREQ(out[16], "postmort_transport_total");
    EXPECT_STREQ(out[17], "fpe");
    EXPECT_STREQ(out[21], "project_input");
    // The output name array has 22 names, ending with project_input, followed by a null entry.
    EXPECT_EQ(out[22], nullptr);

    // 31 dam variables, none selected; a list from get_var_list is destroyed by its caller.
    report_struct *vars = get_var_list(RT_DAM, get_dam_varnames);
    ASSERT_NE(vars, nullptr);
    EXPECT_EQ(vars->count, 31);
    EXPECT_EQ(vars->selected, std::vector<unsigned char>(31, 0));
    destroy_report_list(vars);
}

TEST_F(ReportVars, ItemListsFollowTheRiverAndKeepSelections)
{
    report_struct *dams = get_dam_list();
    EXPECT_EQ(dams->title, "Dams");
    EXPECT_EQ(dams->names,
              (std::vector<std::string>{"Lower Dam", "Upper Dam", "Lower Dam Powerhouse 2"}));
    // The dam list is kept: a second call returns the same object.
    EXPECT_EQ(get_dam_list(), dams);
    EXPECT_EQ(get_headwater_list()->names,
              (std::vector<std::string>{"Main Headwater", "Tributary Headwater"}));
    EXPECT_EQ(get_stock_list()->names, (std::vector<std::string>{"Wild Stock"}));

    // The species list of "species" and the second level of "dam/spec"
    // keep separate selections.
    get_species_list()->selected[1] = 1;
    EXPECT_EQ(get_species_index()->selected[1], 0);
    EXPECT_EQ(get_species_list()->selected[1], 1);

    // Transport: a dam selected, its transport removed, then added back.
    FixtureRiver::seg("Lower Dam")->dam->transport = std::make_unique<translist>();
    FixtureRiver::seg("Upper Dam")->dam->transport = std::make_unique<translist>();
    report_struct *t = get_transport_list();
    ASSERT_EQ(t->names, (std::vector<std::string>{"Lower Dam", "Upper Dam"}));
    t->selected[0] = 1;
    t->selected[1] = 1;
    // The transport list holds only dams that have a transport. After Lower Dam loses its
    // transport, Upper Dam keeps its choice at index 0. When Lower Dam's transport comes back, it
    // returns unchosen at index 0 and Upper Dam stays chosen.
    FixtureRiver::seg("Lower Dam")->dam->transport.reset();
    t = get_transport_list();
    ASSERT_EQ(t->names, (std::vector<std::string>{"Upper Dam"}));
    EXPECT_EQ(t->selected[0], 1);
    FixtureRiver::seg("Lower Dam")->dam->transport = std::make_unique<translist>();
    t = get_transport_list();
    ASSERT_EQ(t->names, (std::vector<std::string>{"Lower Dam", "Upper Dam"}));
    EXPECT_EQ(t->selected, (std::vector<unsigned char>{0, 1}));

    // This river list comes from get_river_list, which returns a list the caller destroys. It
    // holds five segments with Mouth Reach first.
    report_struct *all = get_river_list(REACH_SEG, HEADWATER_SEG);
    EXPECT_EQ(all->count, 5);
    EXPECT_EQ(index_of(all, "Mouth Reach"), 0);
    destroy_report_list(all);
}

// A kept list follows the items of the model: an unchanged list is the same
// object with its choices; a changed one holds the items there now, each
// still present chosen as before and a new one not chosen.
TEST_F(ReportVars, KeptListsFollowTheModelsItems)
{
    report_struct *s = get_stock_list();
    s->selected[0] = 1;
    EXPECT_EQ(get_stock_list(), s);
    // A positive return from new_global_stock means the stock was added.
    ASSERT_GT(new_global_stock("Hatchery Stock"), 0);
    report_struct *after = get_stock_list();
    EXPECT_EQ(after->names, (std::vector<std::string>{"Wild Stock", "Hatchery Stock"}));
    EXPECT_EQ(after->count, 2);
    EXPECT_EQ(after->selected, (std::vector<unsigned char>{1, 0}));
    // Unchanged, the transport list too is the same object.
    FixtureRiver::seg("Upper Dam")->dam->transport = std::make_unique<translist>();
    report_struct *t = get_transport_list();
    EXPECT_EQ(get_transport_list(), t);
}

// A window's rows act on the items whose names they show, whatever the
// list holds at their row numbers now.
TEST_F(ReportVars, RowsActOnTheItemsTheyShow)
{
    using names = std::vector<std::string>;
    using flags = std::vector<unsigned char>;
    const struct {
        const char *what;
        names items;
        flags before;
        names rows;
        flags chosen;
        flags after;
        int same;
    } cases[] = {
        {"rows as the list", {"Wren Dam", "Greystone Dam"}, {1, 0}, {"Wren Dam", "Greystone Dam"}, {0, 1}, {0, 1}, 1},
        {"the chosen row's item gone", {"Greystone Dam"}, {0}, {"Wren Dam", "Greystone Dam"}, {1, 0}, {0}, 0},
        {"another row's item gone", {"Greystone Dam"}, {0}, {"Wren Dam", "Greystone Dam"}, {0, 1}, {1}, 0},
        {"an item came", {"Wren Dam", "Greystone Dam", "Fennick Dam"}, {0, 0, 0}, {"Wren Dam", "Greystone Dam"}, {1, 0}, {1, 0, 0}, 0},
        {"an item came, chosen before", {"Wren Dam", "Fennick Dam"}, {0, 1}, {"Wren Dam"}, {0}, {0, 1}, 0},
        {"the same items in another order", {"Greystone Dam", "Wren Dam"}, {0, 0}, {"Wren Dam", "Greystone Dam"}, {1, 0}, {0, 1}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The list is built locally, so the test never touches a kept list.
        report_struct list;
        list.names = c.items;
        list.count = static_cast<int>(c.items.size());
        list.selected = c.before;
        EXPECT_EQ(report_take_rows(&list, c.rows, c.chosen), c.same);
        EXPECT_EQ(list.selected, c.after);
        EXPECT_EQ(list.names, c.items);
    }
}

TEST_F(ReportVars, LookupsMatchWholeNames)
{
    LogCapture log;
    // Names are matched whole, so "Lower Dam" and "Lower Dam Powerhouse 2" each find their own
    // dam, and neither lookup logs anything.
    EXPECT_EQ(get_dam_segment("Lower Dam"), FixtureRiver::seg("Lower Dam")->dam.get());
    EXPECT_EQ(get_dam_segment("Lower Dam Powerhouse 2"),
              FixtureRiver::seg("Lower Dam Powerhouse 2")->dam.get());
    EXPECT_EQ(log.entries().size(), 0u);
    struct Missing {
        std::function<const void *()> lookup;
        const char *message;
    };
    const Missing missing[] = {
        {[] { return get_dam_segment("Lower"); }, "Can't find dam segment Lower!"},
        {[] { return get_reach_segment("Fork"); }, "Can't find reach segment Fork!"},
        {[] { return get_headwater_segment("Lower Dam"); }, "Can't find headwater segment Lower Dam!"},
        {[] { return get_transport_segment("Nowhere"); }, "Can't find dam segment Nowhere!"},
        {[] { return get_species_by_name("Chinook"); }, "Couldn't find species Chinook"},
        {[] { return get_stock_by_name("Wild"); }, "Couldn't find stock Wild"},
    };
    // Each failed lookup returns null and logs exactly one level-0 entry with its own message. A
    // transport lookup for a name that is not a dam logs the dam segment message.
    for (const Missing &m : missing) {
        SCOPED_TRACE(m.message);
        log.clear();
        EXPECT_EQ(m.lookup(), nullptr);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, 0);
        EXPECT_EQ(log.count(m.message), 1);
    }
    // A dam without transport: no record and no message.
    log.clear();
    // A dam that exists but has no transport gives null and logs nothing.
    EXPECT_EQ(get_transport_segment("Upper Dam"), nullptr);
    EXPECT_EQ(log.entries().size(), 0u);
    EXPECT_EQ(get_species_by_name("Steelhead"), &specs[1]);
    EXPECT_EQ(get_run(), current);
}

TEST_F(ReportVars, CategoriesReportWhatIsSelected)
{
    report_choice *global = nullptr, *dam = nullptr;
    for (report_choice *c = input_report_info.choices; c->name != nullptr; ++c) {
        if (std::strcmp(c->name, "global") == 0)
            global = c;
        if (std::strcmp(c->name, "dam") == 0)
            dam = c;
    }
    ASSERT_NE(global, nullptr);
    ASSERT_NE(dam, nullptr);
    EXPECT_EQ(input_report_info.tables[dam->table], dam_vars);
    // The global category gives -1. The dam category gives 0 until one dam is selected and 1
    // after.
    EXPECT_EQ(report_categories_set(&input_report_info, global), -1);
    EXPECT_EQ(report_categories_set(&input_report_info, dam), 0);
    get_dam_list()->selected[1] = 1;
    EXPECT_EQ(report_categories_set(&input_report_info, dam), 1);

    // The variables count as set only when the choice holds a list in which at least one variable
    // is selected. A null list gives 0, and so does a list with nothing selected.
    EXPECT_EQ(report_variables_set(&input_report_info, dam), 0);
    report_struct *vars = get_var_list(dam->table, dam->varnames);
    dam->variables = vars;
    EXPECT_EQ(report_variables_set(&input_report_info, dam), 0);
    vars->selected[2] = 1;
    EXPECT_EQ(report_variables_set(&input_report_info, dam), 1);
    // variables is cleared before the list is destroyed, so the category never points at a freed
    // list.
    dam->variables = nullptr;
    destroy_report_list(vars);
}

} // namespace
