"""A tiny neural network that learns XOR, the classic pattern a single layer cannot.

Needs PyTorch: open the project with Corvel Helper and install the project's
dependencies into its .venv, then run this file.
"""

import torch
from torch import nn

INPUTS = torch.tensor([[0.0, 0.0], [0.0, 1.0], [1.0, 0.0], [1.0, 1.0]])
TARGETS = torch.tensor([[0.0], [1.0], [1.0], [0.0]])


def make_model() -> nn.Module:
    return nn.Sequential(nn.Linear(2, 8), nn.Tanh(), nn.Linear(8, 1), nn.Sigmoid())


def train(epochs: int = 2000, seed: int = 0) -> nn.Module:
    torch.manual_seed(seed)
    model = make_model()
    optimizer = torch.optim.Adam(model.parameters(), lr=0.05)
    loss_function = nn.BCELoss()
    for epoch in range(epochs):
        optimizer.zero_grad()
        loss = loss_function(model(INPUTS), TARGETS)
        loss.backward()
        optimizer.step()
        if epoch % 500 == 0:
            print(f"epoch {epoch:4d}  loss {loss.item():.4f}")
    return model


if __name__ == "__main__":
    trained = train()
    with torch.no_grad():
        for (a, b), prediction in zip(INPUTS.tolist(), trained(INPUTS).squeeze(1).tolist()):
            print(f"{int(a)} XOR {int(b)} -> {prediction:.3f} ({round(prediction)})")
