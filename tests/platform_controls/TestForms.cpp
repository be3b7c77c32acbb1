/*
 * Declares the form resources of the base and derived test forms.
 */
#include "tests/platform_controls/TestForms.h"

#include "platform/controls/FormReader.h"

QZ_FORM_RESOURCE(TestForm)
QZ_FORM_RESOURCE(TestDerivedForm)
