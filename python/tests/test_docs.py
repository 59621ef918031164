"""The examples in the documentation of the public functions run and print
what they say."""

import doctest

import reference  # noqa: F401  (puts the package on the path)

import vornak._api


def load_tests(loader, tests, ignore):
    tests.addTests(doctest.DocTestSuite(vornak._api))
    return tests
