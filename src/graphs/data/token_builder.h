// Token builder: plain graph data tokens whose look is fixed by a request
// id: the curve token of an equation editor (filled afterwards by the
// equation's curve evaluator) and three dam series without a class of
// their own (forebay depth, tailrace depth, drop ratio).
#pragma once

#include "graphs/data/token.h"

class datContainer;

class ZatGraphDataTokenBuilder {
public:
    // The single builder, created on first use and never deleted.
    static ZatGraphDataTokenBuilder *instance();

    // A new, empty equation token for editor request id (4108, 4300-4306,
    // 4350-4355): key = the container's display name (string 2), request id
    // = the container's equation id (int 0); points, x range 0..points, axis
    // texts, y range 0..maximum and help page by request id. Null for
    // another id or a null container. The caller owns the token.
    ZatGraphDataToken *getToken(int id, datContainer *equation);
    // A filled one-series token of a dam for 4004, 4005, 4006; null for
    // another id or a site that names no dam. The caller owns the token.
    ZatGraphDataToken *getToken(int id, const char *site, char *unused);

private:
    ZatGraphDataTokenBuilder() = default;
    static ZatGraphDataTokenBuilder *instance_;
};

// The token of a site graph request id for the named site, as the request
// catalogue assigns them: 4000, 4001, 4003, 4008 dam outputs; 4102, 4104,
// 4106, 4107 reach outputs; 4004, 4005, 4006 the plain dam series (null
// when the site names no dam); 4007 the basin volume and 4002 the dam
// outflow; 4100, 4103 reach inputs; 4200, 4202 headwater inputs; 4400 to
// 4405 passage histograms (dam, reach, bypass, spillway, transport,
// turbine). Null for any other id. The caller owns the token.
ZatGraphDataToken *makeSiteToken(int requestId, const char *site);
