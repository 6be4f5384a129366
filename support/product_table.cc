#include "support/product_table.h"

const VellProduct vell_products[VELL_PRODUCT_COUNT] = {
    {"zelkor", "Zelkor", "zv", "ZELKOROPTIONS", "VELLBUILDOPTIONS", "VELLCOMMANDOPTIONS",
     "\"-zelkor\"", "nld32", "nld64", nullptr, nullptr},
    {"tessvin", "Tessvinix", nullptr, "TESSVINOPTIONS", "VELLBUILDOPTIONS", "VELLCOMMANDOPTIONS",
     "\"-tessvin\"", "nld32", "nld64", nullptr, nullptr},
    {"drumbalt", "Drumbalt", "dv", "DRUMBALTOPTIONS", "VELLBUILDOPTIONS", "VELLCOMMANDOPTIONS",
     nullptr, "nld32", "nld64", nullptr, nullptr},
    {"brastel", "Brastel", nullptr, "BRASTELOPTIONS", nullptr, nullptr, nullptr, "rld", nullptr,
     "ild", nullptr},
    {"grelmot", "Grelmot", nullptr, "GRELMOTOPTIONS", "VELLBUILDOPTIONS", "VELLCOMMANDOPTIONS",
     nullptr, "nld32", "nld64", nullptr, nullptr},
    {"fandrel", "Fandrel", nullptr, "FANDRELOPTIONS", "VELLBUILDOPTIONS", "VELLCOMMANDOPTIONS",
     nullptr, "nld32", "nld64", nullptr, nullptr},
};
