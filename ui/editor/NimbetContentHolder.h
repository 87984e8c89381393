// Holds the editor's content so that it is built before the zoomable editor base and destroyed after it.
#pragma once

#include "NimbetContent.h"

class NimbetContentHolder
{
protected:
    explicit NimbetContentHolder(NimbetProcessor& owner) : heldContent(owner) {}

    NimbetContent heldContent;
};
