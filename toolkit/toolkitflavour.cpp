/*
 * Keeps the flavour in one variable shared by the whole process.
 */
#include "toolkitflavour.h"

namespace Toolkit {

namespace {
Flavour g_flavour = Flavour::Casora;
}

void setFlavour(Flavour flavour)
{
    g_flavour = flavour;
}

Flavour flavour()
{
    return g_flavour;
}

}
