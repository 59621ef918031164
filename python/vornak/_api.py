"""The public score() and fit(): data as arrays or as column names of data=,
checked here so that every error names the argument or the column, then
handed to the model layer as numpy arrays."""

from typing import Optional

from . import _model
from ._inputs import Column, Table, observations


def _arrays(data, time, status, x):
    columns = observations(data, time=time, status=status, x=x)
    return [array for _, array in columns.values()]


def score(time: Column, status: Column, x: Column, beta: float = 0.0,
          lam: float = 0.0, *, data: Optional[Table] = None) -> float:
    """The penalised score at beta, in float32."""
    return _model.score(*_arrays(data, time, status, x), beta=beta, lam=lam)


def fit(time: Column, status: Column, x: Column, lam: float = 0.0, *,
        data: Optional[Table] = None) -> float:
    """The L1-penalised estimate."""
    return _model.fit(*_arrays(data, time, status, x), lam=lam)
