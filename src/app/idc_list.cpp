// List data controls: tables of river, headwater, reach, dam, powerhouse,
// species and stock parameters, and the output settings of every site.
#include "app/idc_list.h"

#include <algorithm>

#include "app/idc_edit_graph.h"
#include "app/ut_utilities.h"
#include "engine/modulation.h"
#include "engine/records.h"

namespace {

// Bounded by both the declared count and the vector size, so rows and cells never index past
// either.
int speciesCount()
{
    return std::min(static_cast<int>(num_specs), static_cast<int>(specs.size()));
}

// Cells hold doubles while the model keeps floats; every apply narrows through here.
float narrow(double v)
{
    return static_cast<float>(v);
}

// Segments of one type in list order.
template <class Op> void forSegments(int type, Op op)
{
    // Walks the linked segment list from the river mouth, visiting only the segments of the given
    // type.
    for (river_segment *seg = river_mouth; seg != nullptr; seg = seg->next)
        if (seg->seg_type == type)
            op(seg);
}

// The powerhouses of the spill-threshold table in row order: each dam,
// then each powerhouse of its chain as long as another follows it.
template <class Op> void forThresholdRows(Op op)
{
    // A dam with no additional powerhouse adds no row, and the last powerhouse of a chain is never
    // visited. Example: dam A linked to B linked to C gives rows A and B. The walk also stops at a
    // link with no dam part.
    forSegments(DAM_SEG, [&](river_segment *dam) {
        for (river_segment *p = dam; p != nullptr && p->dam && p->dam->additional_powerhouse != nullptr;
             p = p->dam->additional_powerhouse)
            op(p);
    });
}

// Dams that have an additional powerhouse, in list order.
template <class Op> void forPriorityRows(Op op)
{
    // The second powerhouse must have its own dam part, because the priority table reads and
    // writes the priority on both.
    forSegments(DAM_SEG, [&](river_segment *dam) {
        if (dam->dam && dam->dam->additional_powerhouse != nullptr && dam->dam->additional_powerhouse->dam)
            op(dam);
    });
}

} // namespace

// ---- base --------------------------------------------------------------------

idcListBase::idcListBase(int id) : dialogId(id) {}

idcListBase::~idcListBase() = default;

datContainer *idcListBase::NewData()
{
    // Sized from the labels, so Setup must have run first: before it the container has no doubles.
    // Example: 3 rows and 2 columns give 6 doubles, cell (r, k) at r*2+k.
    return new datContainer(static_cast<int>(rowLabels.size() * columnLabels.size()), 2, 0);
}

datContainer *idcListBase::GetData()
{
    // Each list control keeps one container for its whole table, under the keys "all" and "all".
    return lookupKeyed("all", "all");
}

// The index is the flat cell index, row times the column count plus the column.
int idcListBase::ModifyCache(const int index, const double value)
{
    datContainer *c = GetData();
    if (c == nullptr)
        return 0;
    c->setDouble(index, value);
    evCacheChanged.notify();
    return 1;
}

// The base bounds are 0 for every column.
double idcListBase::minValu(int)
{
    return 0.0;
}

double idcListBase::maxValu(int)
{
    return 0.0;
}

// ---- one float per segment ---------------------------------------------------

idcSegmentFieldList::idcSegmentFieldList(int id, int help, int segType, const char *column, double lo,
                                         double hi, field_fn field, filter_fn filter)
    : idcListBase(id), segType_(segType), column_(column), lo_(lo), hi_(hi), field_(field),
      filter_(filter)
{
    helpPage = help;
}

// Runs only once: while rowLabels is non-empty later calls return, so segments added afterwards
// get no row. A null filter admits every segment of the type.
void idcSegmentFieldList::Setup()
{
    if (!rowLabels.empty())
        return;
    forSegments(segType_, [&](river_segment *seg) {
        if (filter_ == nullptr || filter_(seg))
            rowLabels.push_back(seg->seg_name);
    });
    columnLabels = {column_};
}

// Segments are looked up again by row name on each fill; a missing segment or field leaves that
// cell untouched.
int idcSegmentFieldList::FillData(datContainer *c)
{
    for (size_t r = 0; r < rowLabels.size(); ++r) {
        river_segment *seg = getRiverSegmentHandle(rowLabels[r].c_str(), segType_);
        float *f = seg ? field_(seg) : nullptr;
        if (f != nullptr)
            c->setDouble(static_cast<int>(r), *f);
    }
    c->modified = 0;
    return 1;
}

// Rows whose segment or field is missing are skipped, so no write reaches them.
void idcSegmentFieldList::ApplyData(datContainer *c)
{
    if (c == nullptr || applyRefused())
        return;
    for (size_t r = 0; r < rowLabels.size(); ++r) {
        river_segment *seg = getRiverSegmentHandle(rowLabels[r].c_str(), segType_);
        float *f = seg ? field_(seg) : nullptr;
        if (f != nullptr)
            *f = narrow(c->getDouble(static_cast<int>(r)));
    }
    c->modified = 0;
    interfaceDataControl::ApplyData(c);
}

// ---- species and stock tables --------------------------------------------------

idcSpeciesFieldList::idcSpeciesFieldList(int id, int help, std::vector<std::string> columns, double lo,
                                         double hi, species_field_fn speciesField,
                                         stock_field_fn stockField)
    : idcListBase(id), columns_(std::move(columns)), lo_(lo), hi_(hi), speciesField_(speciesField),
      stockField_(stockField)
{
    helpPage = help;
}

// Species rows come first, then stock rows, added only when the table has a stock accessor; null
// stock entries get no row.
void idcSpeciesFieldList::Setup()
{
    if (!rowLabels.empty())
        return;
    for (int i = 0; i < speciesCount(); ++i)
        rowLabels.push_back(specs[static_cast<size_t>(i)].name);
    if (stockField_ != nullptr)
        for (auto &st : stocks)
            if (st)
                rowLabels.push_back(st->name);
    columnLabels = columns_;
}

// Rows from the species count on index the stock list. Example: with 3 species, row 4 maps to
// stocks[1].
float *idcSpeciesFieldList::cell(int row, int column) const
{
    const int n = speciesCount();
    if (row < n)
        return speciesField_(specs[static_cast<size_t>(row)], column);
    const size_t j = static_cast<size_t>(row - n);
    if (stockField_ == nullptr || j >= stocks.size() || !stocks[j])
        return nullptr;
    return stockField_(*stocks[j], column);
}

// Cell (r, k) is double r*cols+k: with 3 columns, row 2 column 1 is double 7. Cells with no field
// stay untouched.
int idcSpeciesFieldList::FillData(datContainer *c)
{
    const int cols = columns();
    for (int r = 0; r < static_cast<int>(rowLabels.size()); ++r)
        for (int k = 0; k < cols; ++k)
            if (float *f = cell(r, k))
                c->setDouble(r * cols + k, *f);
    c->modified = 0;
    return 1;
}

void idcSpeciesFieldList::ApplyData(datContainer *c)
{
    if (c == nullptr || applyRefused())
        return;
    const int cols = columns();
    for (int r = 0; r < static_cast<int>(rowLabels.size()); ++r)
        for (int k = 0; k < cols; ++k)
            if (float *f = cell(r, k))
                store(f, narrow(c->getDouble(r * cols + k)));
    c->modified = 0;
    interfaceDataControl::ApplyData(c);
}

// ---- river parameters and headwater modulation ----------------------------------

idcRiverParameters::idcRiverParameters() : idcListBase(430)
{
    helpPage = 46;
}

void idcRiverParameters::Setup()
{
    if (!rowLabels.empty())
        return;
    // Three rows in one column: doubles 0 to 2 follow this row order in fill and apply.
    rowLabels = {"gas dissp exp (*10^-4 cm^2/sec)", "Ufree (kfs *10^-1)", "fork threshold"};
    columnLabels = {"river params"};
}

int idcRiverParameters::FillData(datContainer *c)
{
    // Without a current river the cells are left as they were.
    if (current != nullptr) {
        c->setDouble(0, current->gas_dissp_exp);
        c->setDouble(1, current->ufree);
        c->setDouble(2, current->fork_threshold);
    }
    c->modified = 0;
    return 1;
}

void idcRiverParameters::ApplyData(datContainer *c)
{
    if (c == nullptr || applyRefused())
        return;
    if (current != nullptr) {
        current->gas_dissp_exp = narrow(c->getDouble(0));
        current->ufree = narrow(c->getDouble(1));
        current->fork_threshold = narrow(c->getDouble(2));
    }
    c->modified = 0;
    interfaceDataControl::ApplyData(c);
}

idcHeadwaterModulation::idcHeadwaterModulation() : idcListBase(507)
{
    helpPage = 47;
}

void idcHeadwaterModulation::Setup()
{
    if (!rowLabels.empty())
        return;
    rowLabels = {"proportion of mean flow"};
    columnLabels = {"headwater modulation"};
}

int idcHeadwaterModulation::FillData(datContainer *c)
{
    if (current != nullptr)
        c->setDouble(0, current->hw_flow_prop);
    c->modified = 0;
    return 1;
}

// Unlike the other lists, nothing is applied unless the container was marked modified.
void idcHeadwaterModulation::ApplyData(datContainer *c)
{
    if (c == nullptr || c->modified == 0)
        return;
    if (applyRefused())
        return;
    if (current != nullptr)
        current->hw_flow_prop = narrow(c->getDouble(0));
    // The headwater flows are recalculated from the new proportion (even without a current river),
    // then the headwater flow graph's cache is dropped so its containers are refilled from the
    // changed model.
    modulate_unreg_headwaters();
    idcegHeadwaterFlow_.ClearCache();
    c->modified = 0;
    interfaceDataControl::ApplyData(c);
}

// ---- powerhouses -----------------------------------------------------------------

idcPhouseCap::idcPhouseCap() : idcListBase(518)
{
    helpPage = 60;
}

// One row per non-null entry of the powerhouse list, in list order.
void idcPhouseCap::Setup()
{
    if (!rowLabels.empty())
        return;
    for (river_segment *p : phouses)
        if (p != nullptr)
            rowLabels.push_back(p->seg_name);
    columnLabels = {"powerhouse capacity (kcfs)"};
}

int idcPhouseCap::FillData(datContainer *c)
{
    // Row r reads entry r of the powerhouse list, bounded by both the row count and the list size.
    for (size_t r = 0; r < rowLabels.size() && r < phouses.size(); ++r)
        if (phouses[r] != nullptr && phouses[r]->dam)
            c->setDouble(static_cast<int>(r), phouses[r]->dam->powerhouse_capacity);
    c->modified = 0;
    return 1;
}

void idcPhouseCap::ApplyData(datContainer *c)
{
    if (c == nullptr || applyRefused())
        return;
    for (size_t r = 0; r < rowLabels.size() && r < phouses.size(); ++r)
        if (phouses[r] != nullptr && phouses[r]->dam)
            phouses[r]->dam->powerhouse_capacity = narrow(c->getDouble(static_cast<int>(r)));
    c->modified = 0;
    interfaceDataControl::ApplyData(c);
}

idcPhouseSpillThresh::idcPhouseSpillThresh() : idcListBase(521)
{
    helpPage = 61;
}

void idcPhouseSpillThresh::Setup()
{
    if (!rowLabels.empty())
        return;
    forThresholdRows([&](river_segment *p) { rowLabels.push_back(p->seg_name); });
    columnLabels = {"powerhouse spill threshold (kcfs)"};
}

int idcPhouseSpillThresh::FillData(datContainer *c)
{
    int r = 0;
    // r counts every visited powerhouse, so each row meets the powerhouse Setup labelled in the
    // same position.
    forThresholdRows([&](river_segment *p) {
        if (r < static_cast<int>(rowLabels.size()))
            c->setDouble(r, p->dam->powerhouse_threshold);
        ++r;
    });
    c->modified = 0;
    return 1;
}

void idcPhouseSpillThresh::ApplyData(datContainer *c)
{
    if (c == nullptr || applyRefused())
        return;
    int r = 0;
    forThresholdRows([&](river_segment *p) {
        if (r < static_cast<int>(rowLabels.size()))
            p->dam->powerhouse_threshold = narrow(c->getDouble(r));
        ++r;
    });
    c->modified = 0;
    interfaceDataControl::ApplyData(c);
}

idcPhousePriority::idcPhousePriority() : idcListBase(520)
{
    helpPage = 62;
}

void idcPhousePriority::Setup()
{
    if (!rowLabels.empty())
        return;
    forPriorityRows([&](river_segment *dam) { rowLabels.push_back(dam->seg_name); });
    // Two columns per dam: double 2r for the dam itself and 2r+1 for its additional powerhouse.
    columnLabels = {"house 1", "house 2"};
}

int idcPhousePriority::FillData(datContainer *c)
{
    int r = 0;
    forPriorityRows([&](river_segment *dam) {
        if (r < static_cast<int>(rowLabels.size())) {
            // A cell shows one minus the priority, so priority 0 appears as 1 (ticked) and
            // priority 1 as 0.
            c->setDouble(2 * r, 1 - dam->dam->powerhouse_priority);
            c->setDouble(2 * r + 1, 1 - dam->dam->additional_powerhouse->dam->powerhouse_priority);
        }
        ++r;
    });
    c->modified = 0;
    return 1;
}

void idcPhousePriority::ApplyData(datContainer *c)
{
    if (c == nullptr || applyRefused())
        return;
    // A cell rounds to a tick (0.5 and above) or none; a ticked house has
    // priority 0.
    auto priority = [](double cell) { return 1 - static_cast<int>(cell + 0.5); };
    // Example: a cell of 0.7 gives the integer 1 and priority 0; a cell of 0.3 gives 0 and
    // priority 1.
    int r = 0;
    forPriorityRows([&](river_segment *dam) {
        if (r < static_cast<int>(rowLabels.size())) {
            dam->dam->powerhouse_priority = priority(c->getDouble(2 * r));
            dam->dam->additional_powerhouse->dam->powerhouse_priority = priority(c->getDouble(2 * r + 1));
        }
        ++r;
    });
    c->modified = 0;
    interfaceDataControl::ApplyData(c);
}

// ---- output settings -----------------------------------------------------------

idcOutputSettingBase::idcOutputSettingBase(int id, int help, int segType, std::vector<std::string> columns,
                                           std::vector<int> bits)
    : idcListBase(id), segType_(segType), columns_(std::move(columns)), bits_(std::move(bits))
{
    helpPage = help;
}

// Row 0 is the "all" row; it stands for no segment, and fill and apply start at row 1, so its
// cells are never filled or applied here.
void idcOutputSettingBase::Setup()
{
    if (!rowLabels.empty())
        return;
    rowLabels.push_back("all");
    forSegments(segType_, [&](river_segment *seg) { rowLabels.push_back(seg->seg_name); });
    columnLabels = columns_;
}

int idcOutputSettingBase::FillData(datContainer *c)
{
    // Column k shows bit bits_[k] of the segment's output word; columns whose bit is -1 are not
    // filled here. Example: with bit 8 in column 6, an output word of 0x100 gives 1 in that
    // column.
    const int cols = columns();
    int r = 1;
    forSegments(segType_, [&](river_segment *seg) {
        if (r < static_cast<int>(rowLabels.size()))
            for (int k = 0; k < cols && k < static_cast<int>(bits_.size()); ++k)
                if (bits_[static_cast<size_t>(k)] >= 0)
                    c->setDouble(r * cols + k,
                                 (seg->output_settings >> bits_[static_cast<size_t>(k)]) & 1u ? 1.0 : 0.0);
        ++r;
    });
    c->modified = 0;
    return 1;
}

void idcOutputSettingBase::ApplyData(datContainer *c)
{
    // This apply never calls the base ApplyData.
    if (c == nullptr || applyRefused())
        return;
    const int cols = columns();
    int r = 1;
    forSegments(segType_, [&](river_segment *seg) {
        if (r < static_cast<int>(rowLabels.size())) {
            // The word is built anew: bits no column names are cleared.
            uint32_t word = 0;
            for (int k = 0; k < cols && k < static_cast<int>(bits_.size()); ++k)
                if (bits_[static_cast<size_t>(k)] >= 0 && c->getDouble(r * cols + k) > 0.5)
                    word |= 1u << bits_[static_cast<size_t>(k)];
            seg->output_settings = word;
        }
        ++r;
    });
    // Output settings change no input: outputs stay valid, no graph reloads.
    c->modified = 0;
}

namespace {
// Column index of "Flow Ind.", the ninth dam column; its bit entry is -1, so the base fill and
// apply skip it.
const int kFlowIndColumn = 8;
}

// Columns and bits run in parallel: "Spill" reads bit 8, while "all" and "Flow Ind." have no bit.
idcDamOutputSetting::idcDamOutputSetting()
    : idcOutputSettingBase(535, 63, DAM_SEG,
                           {"Passage", "Transport", "Routing", "Flow", "WTemp", "TDG Sat", "Spill", "all",
                            "Flow Ind."},
                           {0, 1, 2, 3, 4, 5, 8, -1, -1})
{
}

int idcDamOutputSetting::FillData(datContainer *c)
{
    idcOutputSettingBase::FillData(c);
    const int cols = columns();
    int r = 1;
    // Only the current river's flow indicator dam shows 1, so at most one row is ticked.
    forSegments(DAM_SEG, [&](river_segment *seg) {
        if (r < static_cast<int>(rowLabels.size()))
            c->setDouble(r * cols + kFlowIndColumn,
                         current != nullptr && current->flow_indicator_segment == seg ? 1.0 : 0.0);
        ++r;
    });
    c->modified = 0;
    return 1;
}

void idcDamOutputSetting::ApplyData(datContainer *c)
{
    if (c == nullptr || applyRefused())
        return;
    // The bits are applied even when no current river exists; only the flow indicator needs one.
    idcOutputSettingBase::ApplyData(c);
    if (current == nullptr)
        return;
    const int cols = columns();
    // Cleared first, so a table with no ticked dam leaves no flow indicator.
    current->flow_indicator_segment = nullptr;
    int r = 1;
    forSegments(DAM_SEG, [&](river_segment *seg) {
        if (r < static_cast<int>(rowLabels.size()) && c->getDouble(r * cols + kFlowIndColumn) > 0.5)
            current->flow_indicator_segment = seg; // the last ticked dam wins
        ++r;
    });
}

// Reach columns use bits 0, 3 to 7 and 9; "all" has no bit.
idcReachOutputSetting::idcReachOutputSetting()
    : idcOutputSettingBase(536, 64, REACH_SEG,
                           {"Passage", "Flow", "WTemp", "TDG Sat", "Velocity", "Loss", "Elevation", "all"},
                           {0, 3, 4, 5, 6, 7, 9, -1})
{
}

// Headwaters have no "all" column; Flow and WTemp use the same bits 3 and 4 as the dam and reach
// lists.
idcHeadwOutputSetting::idcHeadwOutputSetting()
    : idcOutputSettingBase(537, 65, HEADWATER_SEG, {"Flow", "WTemp"}, {3, 4})
{
}

// ---- leaves built on the shared tables ---------------------------------------------

idcHdwUnregMaxFlow::idcHdwUnregMaxFlow()
    : idcSegmentFieldList(
          503, 48, HEADWATER_SEG, "maximum unregulated flow (kcfs)", 0, 400,
          [](river_segment *s) -> float * { return s->headw ? &s->headw->flow_max : nullptr; },
          [](const river_segment *s) { return s->headw && s->headw->flow_coef != 0.0f; })
{
}

// No filter is given, so every reach gets a row.
idcPredDistCoef::idcPredDistCoef()
    : idcSegmentFieldList(456, 90, REACH_SEG, "coefficient", 0, 10,
                          [](river_segment *s) -> float * { return s->reach ? &s->reach->pred_dist : nullptr; })
{
}

// Dam rows come from the segment list; a dam segment without a dam part leaves its row untouched.
idcDamSpillCap::idcDamSpillCap()
    : idcSegmentFieldList(513, 57, DAM_SEG, "spill cap (kcfs)", 0, 1000,
                          [](river_segment *s) -> float * { return s->dam ? &s->dam->spill_cap : nullptr; })
{
}

idcDamTailraceLength::idcDamTailraceLength()
    : idcSegmentFieldList(
          522, 59, DAM_SEG, "length of tailrace (ft)", 0, 10000,
          [](river_segment *s) -> float * { return s->dam ? &s->dam->tailrace_length : nullptr; })
{
}

idcDamGasTheta::idcDamGasTheta()
    : idcSegmentFieldList(545, 92, DAM_SEG, "Gas Theta", 0, 10,
                          [](river_segment *s) -> float * { return s->dam ? &s->dam->gas_theta : nullptr; })
{
}

idcDamKEntrain::idcDamKEntrain()
    : idcSegmentFieldList(547, 86, DAM_SEG, "K Entrain", 0, 10,
                          [](river_segment *s) -> float * { return s->dam ? &s->dam->k_entrain : nullptr; })
{
}

idcReachGasTheta::idcReachGasTheta()
    : idcSegmentFieldList(546, 85, REACH_SEG, "Gas Theta", 0, 10,
                          [](river_segment *s) -> float * { return s->reach ? &s->reach->gas_theta : nullptr; })
{
}

namespace {
// Column labels shared by the reach, tailrace and forebay predation tables.
const std::vector<std::string> kMeanLowHigh7 = {"mean (x10^-7)", "low (x10^-7)", "high (x10^-7)"};

// A column past 2 yields null, which fill and apply skip.
float *pick3(float &mean, float &low, float &high, int c)
{
    return c == 0 ? &mean : c == 1 ? &low : c == 2 ? &high : nullptr;
}
} // namespace

// Species rows only: the stock accessor is null.
idcReachPredCoeff::idcReachPredCoeff()
    : idcSpeciesFieldList(
          431, 52, kMeanLowHigh7, 0, 200,
          [](species &s, int c) {
              return pick3(s.reach_pred_coef_mean, s.reach_pred_coef_low, s.reach_pred_coef_high, c);
          },
          nullptr)
{
    windowPlace = "Behavior > Predation Coef > Reach Activity";
}

// Two columns; any other column index yields null.
idcPredMortCoef::idcPredMortCoef()
    : idcSpeciesFieldList(
          458, 91, {"distance coef", "time coef"}, 0, 100000,
          [](species &s, int c) -> float * {
              return c == 0 ? &s.distance_coef_v16 : c == 1 ? &s.time_coef_v16 : nullptr;
          },
          nullptr)
{
}

idcTailracePredCoeff::idcTailracePredCoeff()
    : idcSpeciesFieldList(
          433, 53, kMeanLowHigh7, 0, 200,
          [](species &s, int c) {
              return pick3(s.tailrace_pred_coef_mean, s.tailrace_pred_coef_low, s.tailrace_pred_coef_high, c);
          },
          nullptr)
{
    windowPlace = "Behavior > Predation Coef > Tailrace";
}

idcForebayPredCoeff::idcForebayPredCoeff()
    : idcSpeciesFieldList(
          432, 54, kMeanLowHigh7, 0, 200,
          [](species &s, int c) {
              return pick3(s.forebay_pred_coef_mean, s.forebay_pred_coef_low, s.forebay_pred_coef_high, c);
          },
          nullptr)
{
    windowPlace = "Behavior > Predation Coef > Forebay";
}

// A species row edits the variance of the species' own stock, while the stock rows edit each
// listed stock.
idcVVAR::idcVVAR()
    : idcSpeciesFieldList(
          434, 55, {"var"}, 0, 500,
          [](species &s, int c) -> float * { return c == 0 ? &s.stock.v_var : nullptr; },
          [](stock &s, int c) -> float * { return c == 0 ? &s.v_var : nullptr; })
{
}

// Bounds run from 0.1 to 2, unlike the zero lower bound of the other tables.
idcMigRateVar::idcMigRateVar()
    : idcSpeciesFieldList(
          435, 56, {"mean", "low", "high"}, 0.1, 2,
          [](species &s, int c) {
              return pick3(s.stock.migr_var_coef_mean, s.stock.migr_var_coef_low, s.stock.migr_var_coef_high, c);
          },
          [](stock &s, int c) {
              return pick3(s.migr_var_coef_mean, s.migr_var_coef_low, s.migr_var_coef_high, c);
          })
{
    windowPlace = "Behavior > Migration Rate Variance";
}

// One instance per leaf, in this order, after the program-wide events
// (constant-initialised, so always first).
idcRiverParameters idcRiverParameters_;
idcHeadwaterModulation idcHeadwaterModulation_;
idcHdwUnregMaxFlow idcHdwUnregMaxFlow_;
idcPredDistCoef idcPredDistCoef_;
idcReachPredCoeff idcReachPredCoeff_;
idcPredMortCoef idcPredMortCoef_;
idcTailracePredCoeff idcTailracePredCoeff_;
idcForebayPredCoeff idcForebayPredCoeff_;
idcVVAR idcVVAR_;
idcMigRateVar idcMigRateVar_;
idcDamSpillCap idcDamSpillCap_;
idcDamTailraceLength idcDamTailraceLength_;
idcPhouseCap idcPhouseCap_;
idcPhouseSpillThresh idcPhouseSpillThresh_;
idcPhousePriority idcPhousePriority_;
// The three output setting tables are defined together; their help pages run 63 to 65.
idcDamOutputSetting idcDamOutputSetting_;
idcReachOutputSetting idcReachOutputSetting_;
idcHeadwOutputSetting idcHeadwOutputSetting_;
idcDamGasTheta idcDamGasTheta_;
idcDamKEntrain idcDamKEntrain_;
idcReachGasTheta idcReachGasTheta_;
