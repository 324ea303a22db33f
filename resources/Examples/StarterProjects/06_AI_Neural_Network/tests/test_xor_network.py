import pytest

torch = pytest.importorskip("torch")

from xor_network import INPUTS, TARGETS, train  # noqa: E402


def test_network_learns_xor():
    model = train(epochs=1500)
    with torch.no_grad():
        predictions = model(INPUTS).round()
    assert torch.equal(predictions, TARGETS)
