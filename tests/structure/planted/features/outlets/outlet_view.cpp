#include "features/desk/desk_service.h"
#include "features/desk/screens/main_view.h"
