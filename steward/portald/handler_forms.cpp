/*
 * Wraps ReadForm so that each POST handler's failed form is answered exactly once.
 */
#include "steward/portald/handler_forms.h"

bool ReadFormFields(HttpdRequest& request, HttpdFields* fields)
{
    if (request.ReadForm(fields) != 0)
        return true;
    if (!request.Answered())
        request.SendStatus(417);
    return false;
}
