// Equation factory and curve evaluators: the curve an equation editor
// draws beside its parameter sliders. The factory maps an equation id
// (0 to 54) to an evaluator; the evaluator turns the equation held in the
// editor's data container into the series of an equation token (series s
// point i at s * N + i, N the token's point count). Most forms are closed
// formulas computed here; the others call the engine's own equation
// functions so the editor draws exactly what a run uses.
//
// No evaluator writes a non-finite value: a point where a formula is
// undefined is drawn as 0. A parameter beyond what the container holds
// reads as 0.
#pragma once

struct equation;
class datContainer;
class ZatGraphDataToken;

class ZatEquationBase {
public:
    explicit ZatEquationBase(int type) : type(type) {}
    virtual ~ZatEquationBase() = default;
    // Recomputes the curve of the equation in c into t. 1 when written; 0
    // when the site, species, stock or powerhouse named in c is not in the
    // model (the token is left empty).
    virtual int process(datContainer *c, ZatGraphDataToken *t) = 0;
    // Fills an engine equation record from c: id, parameter count, shown
    // count, the default display name of the id, and each parameter's
    // value, minimum and maximum (at most the record's ten slots).
    void SetEquationData(equation *e, datContainer *c);

    int type; // the id built for (24, 44 or 45 for the shared forms)
};

class ZatEquationFactory {
public:
    static ZatEquationFactory *instance();
    // A new evaluator for the id (the caller owns it), or null for ids 15,
    // 20, 32 and any id outside 0..54.
    ZatEquationBase *BuildEquation(int type);

private:
    ZatEquationFactory() = default;
    static ZatEquationFactory *instance_;
};

// One class per form, as the editors know them.
#define QUELP_EQUATION_CLASS(name)                                                                                     \
    class name : public ZatEquationBase {                                                                              \
    public:                                                                                                            \
        explicit name(int type) : ZatEquationBase(type) {}                                                             \
        int process(datContainer *c, ZatGraphDataToken *t) override;                                                   \
    };

QUELP_EQUATION_CLASS(ZasEquationLinear0)
QUELP_EQUATION_CLASS(ZasEquationLinear1)
QUELP_EQUATION_CLASS(ZasEquationLinear2)
QUELP_EQUATION_CLASS(ZasEquationLinear3)
QUELP_EQUATION_CLASS(ZasEquationExp0)
QUELP_EQUATION_CLASS(ZasEquationExp1)
QUELP_EQUATION_CLASS(ZasEquationExp2)
QUELP_EQUATION_CLASS(ZasEquationExp3)
QUELP_EQUATION_CLASS(ZasEquationPower0)
QUELP_EQUATION_CLASS(ZasEquationPower1)
QUELP_EQUATION_CLASS(ZasEquationPower2)
QUELP_EQUATION_CLASS(ZasEquationPower3)
QUELP_EQUATION_CLASS(ZasEquationNSat0)
QUELP_EQUATION_CLASS(ZasEquationNSat1)
QUELP_EQUATION_CLASS(ZasEquationNSat2)
QUELP_EQUATION_CLASS(ZasEquationNSat4)
QUELP_EQUATION_CLASS(ZasEquationNSat5)
QUELP_EQUATION_CLASS(ZasEquationNSat6)
QUELP_EQUATION_CLASS(ZasEquationFlAct)
QUELP_EQUATION_CLASS(ZasEquationDelay0)
QUELP_EQUATION_CLASS(ZasEquationDelay1)
QUELP_EQUATION_CLASS(ZasEquationDelay3)
QUELP_EQUATION_CLASS(ZasEquationLog0)
QUELP_EQUATION_CLASS(ZasEquationGMort0)
QUELP_EQUATION_CLASS(ZasEquationGMort1)
QUELP_EQUATION_CLASS(ZasEquationGMort2)
QUELP_EQUATION_CLASS(ZasEquationGMort3)
QUELP_EQUATION_CLASS(ZasEquationFDens)
QUELP_EQUATION_CLASS(ZasEquationMigration)
QUELP_EQUATION_CLASS(ZasEquationPredTemp1)
QUELP_EQUATION_CLASS(ZasEquationPredTemp2)
QUELP_EQUATION_CLASS(ZasEquationCube0)
QUELP_EQUATION_CLASS(ZasEquationCube1)
QUELP_EQUATION_CLASS(ZasEquationFGE)
QUELP_EQUATION_CLASS(ZasEquationSimpleMort)
QUELP_EQUATION_CLASS(ZasEquationFLUSHTrans)
QUELP_EQUATION_CLASS(ZasEquationGasDist)

// Transport mortality: piecewise linear in the water travel time, offset
// by the dam's base transport mortality for the species.
class ZasEquationTrans : public ZatEquationBase {
public:
    explicit ZasEquationTrans(int type) : ZatEquationBase(type) {}
    int process(datContainer *c, ZatGraphDataToken *t) override;
    // Appends one series with the mortality offset o.
    void process_line(datContainer *c, ZatGraphDataToken *t, double o);
};

#undef QUELP_EQUATION_CLASS
